#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "registry.h"

// Equal contents, in a time that depends only on the length of `expected`.
bool ConstantTimeEquals(std::string_view given, std::string_view expected);

// Strict Base64 (RFC 4648, with padding); nothing when the text is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

// User and password of an HTTP Basic Authorization header value, or nothing
// when it is absent or not of that form.
std::optional<std::pair<std::string, std::string>> ParseBasicCredentials(std::string_view header);

// An Argon2id hash of `password` in its self-describing text form. Raises
// std::runtime_error when memory for the hash cannot be had.
std::string HashPassword(std::string_view password);

// Decides who sends a request: the one administration login given at start,
// or a physician's account in the registry.
class Authenticator {
public:
    Authenticator(std::string adminUser, std::string adminPassword, Registry& registry);
    ~Authenticator();
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    // `header` is the Authorization header value ("" when absent); nothing: answer 401.
    std::optional<Caller> authenticate(std::string_view header);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
