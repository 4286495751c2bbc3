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

// How far a login got without a password hash check.
struct AuthStep {
    enum class Kind {
        Known,      // `caller` is who asks: the administration login, or a login checked before
        Refused,    // no credentials of the Basic form
        Throttled,  // too many failures lately: come back in `retryAfterSeconds`
        NeedsCheck  // the password still has to be checked against a hash: finish() it
    };
    Kind kind = Kind::Refused;
    std::optional<Caller> caller;
    long long retryAfterSeconds = 0;

    // For finish(): who is asked for, from where, and the account when there is one.
    std::string user, password, address;
    std::optional<Account> account;
};

// Decides who sends a request: the one administration login given at start,
// or a physician's account in the registry. Failed logins are slowed down per
// client address and per user name.
class Authenticator {
public:
    // Failed logins let through before each further one makes the next wait.
    struct Limits {
        unsigned freeFailuresPerUser = 5;
        unsigned freeFailuresPerAddress = 30;
    };
    Authenticator(std::string adminUser, std::string adminPassword, Registry& registry, Limits limits);
    Authenticator(std::string adminUser, std::string adminPassword, Registry& registry)
        : Authenticator(std::move(adminUser), std::move(adminPassword), registry, Limits{}) {}
    ~Authenticator();
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    // The quick part, for the connection's own thread: no hash is checked.
    // `header` is the Authorization header value ("" when absent); `address` the client's.
    AuthStep begin(std::string_view header, const std::string& address);
    // The slow part of a NeedsCheck step: one Argon2id check, for a known name
    // or not, so the time does not tell whether the user exists. Nothing: answer 401.
    std::optional<Caller> finish(const AuthStep& step);

    // Both at once, on the calling thread.
    std::optional<Caller> authenticate(std::string_view header, const std::string& address = {});

    // The memory one hash check takes.
    static std::size_t checkMemoryBytes();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
