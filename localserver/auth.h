#pragma once

#include <optional>
#include <string>
#include <string_view>

// Equal contents, in a time that depends only on the length of `expected`.
bool ConstantTimeEquals(std::string_view given, std::string_view expected);

// Strict Base64 (RFC 4648, with padding); nothing when the text is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

// HTTP Basic credentials checked against one user and password.
class BasicAuth {
public:
    BasicAuth(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password)) {}
    // `header` is the Authorization header value ("" when absent).
    bool accepts(std::string_view header) const;

private:
    std::string m_user;
    std::string m_password;
};
