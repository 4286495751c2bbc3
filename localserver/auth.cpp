#include "auth.h"

#include "throttle.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <unordered_set>

bool ConstantTimeEquals(std::string_view given, std::string_view expected) {
    size_t diff = given.size() ^ expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return diff == 0;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            int8_t d = table[static_cast<unsigned char>(c)];
            if (d < 0 || pad > 0) return std::nullopt;  // a digit after padding
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xff);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(v & 0xff);
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> ParseBasicCredentials(std::string_view header) {
    // Scheme name without regard to case, then one or more blanks.
    constexpr std::string_view scheme = "basic";
    if (header.size() <= scheme.size()) return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    size_t pos = scheme.size();
    if (header[pos] != ' ') return std::nullopt;
    while (pos < header.size() && header[pos] == ' ') ++pos;
    size_t end = header.size();
    while (end > pos && header[end - 1] == ' ') --end;

    auto decoded = DecodeBase64(header.substr(pos, end - pos));
    if (!decoded) return std::nullopt;
    auto colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

namespace {

Caller CallerOf(const Account& a) {
    return a.researcher ? Caller::researcherLogin(a.user) : Caller::physician(QString::fromStdString(a.crm), a.user);
}

void initSodium() {
    if (sodium_init() < 0) throw std::runtime_error("cannot initialise libsodium");
}

}  // namespace

std::string HashPassword(std::string_view password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return out;
}

// Argon2id at interactive cost takes tens of milliseconds and 64 MiB per check:
// per request it would cap the server at a few requests per second. A login
// checked once is remembered under a keyed BLAKE2b digest of user, password and
// stored hash; the password itself is never kept. The stored hash is read on
// every request, so a removed account or a new password takes effect at once.
struct Authenticator::Impl {
    static constexpr size_t kMaxRemembered = 4096;
    // Callers beside the pool (the operator's commands, tests) are bounded here too.
    static constexpr std::ptrdiff_t kConcurrentHashes = 8;

    Impl(std::string user, std::string password, Registry& r, const Limits& limits)
        : adminUser(std::move(user)),
          adminPassword(std::move(password)),
          registry(r),
          perUser({limits.freeFailuresPerUser, std::chrono::seconds(1), std::chrono::seconds(300),
                   std::chrono::seconds(3600), 10000}),
          perAddress({limits.freeFailuresPerAddress, std::chrono::seconds(1), std::chrono::seconds(60),
                      std::chrono::seconds(3600), 10000}) {
        initSodium();
        crypto_generichash_keygen(digestKey.data());
    }

    using Digest = std::array<unsigned char, crypto_generichash_BYTES>;
    struct DigestHash {
        size_t operator()(const Digest& d) const {
            size_t h;
            std::memcpy(&h, d.data(), sizeof h);  // already uniformly random
            return h;
        }
    };

    Digest digest(const std::string& user, const std::string& password, const std::string& hash) const {
        crypto_generichash_state st;
        crypto_generichash_init(&st, digestKey.data(), digestKey.size(), crypto_generichash_BYTES);
        // Each part led by its length: ("ab","c") and ("a","bc") differ.
        for (const std::string* part : {&user, &password, &hash}) {
            uint64_t n = part->size();
            crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(&n), sizeof n);
            crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(part->data()), part->size());
        }
        Digest d;
        crypto_generichash_final(&st, d.data(), d.size());
        return d;
    }

    bool verify(const std::string& hash, const std::string& password) {
        hashSlots.acquire();
        bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        hashSlots.release();
        return ok;
    }

    // A failed login costs one Argon2id check like any other, so the time of
    // the answer does not tell whether the user exists.
    void spendAsAFailedCheck(const std::string& password) {
        std::call_once(dummyOnce, [this] {
            std::array<unsigned char, 32> random;
            randombytes_buf(random.data(), random.size());
            dummyHash = HashPassword(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
        });
        verify(dummyHash, password);
    }

    std::string adminUser, adminPassword;
    Registry& registry;
    std::array<unsigned char, crypto_generichash_KEYBYTES> digestKey{};
    std::counting_semaphore<kConcurrentHashes> hashSlots{kConcurrentHashes};
    std::once_flag dummyOnce;
    std::string dummyHash;
    std::mutex mutex;
    std::unordered_set<Digest, DigestHash> remembered;
    // A name is tried by one guesser at a time, so it is slowed down early; many
    // physicians may share an address (a hospital's network), so it gets more room.
    FailureThrottle perUser, perAddress;

    // Names differing only in the case of ASCII letters count as one name.
    static std::string userKey(const std::string& user) {
        std::string k = user;
        for (char& c : k)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return k;
    }
};

Authenticator::Authenticator(std::string adminUser, std::string adminPassword, Registry& registry, Limits limits)
    : d(std::make_unique<Impl>(std::move(adminUser), std::move(adminPassword), registry, limits)) {}

Authenticator::~Authenticator() = default;

std::size_t Authenticator::checkMemoryBytes() { return crypto_pwhash_MEMLIMIT_INTERACTIVE; }

AuthStep Authenticator::begin(std::string_view header, const std::string& address) {
    AuthStep step;
    auto credentials = ParseBasicCredentials(header);
    if (!credentials) return step;
    auto& [user, password] = *credentials;
    // Both halves are always compared, so the time says nothing about which one failed.
    bool userOk = ConstantTimeEquals(user, d->adminUser);
    bool passwordOk = ConstantTimeEquals(password, d->adminPassword);

    // A name under attack waits whatever the password; an address under attack
    // lets through only logins already proved right, so the physicians behind
    // it go on working while the guesser waits.
    const long long userWait = d->perUser.waitSeconds(Impl::userKey(user));
    const long long addressWait = d->perAddress.waitSeconds(address);
    auto throttled = [&](long long seconds) {
        step.kind = AuthStep::Kind::Throttled;
        step.retryAfterSeconds = seconds;
        return step;
    };
    if (userWait > 0) return throttled(userWait);

    if (userOk & passwordOk) {
        step.kind = AuthStep::Kind::Known;
        step.caller = Caller::administrator(user);
        return step;
    }
    step.account = userOk ? std::nullopt : d->registry.findAccount(user);
    if (step.account) {
        const auto key = d->digest(user, password, step.account->passwordHash);
        std::lock_guard lock(d->mutex);
        if (d->remembered.count(key)) {
            step.kind = AuthStep::Kind::Known;
            step.caller = CallerOf(*step.account);
            return step;
        }
    }
    if (addressWait > 0) {
        // Refused without a check, but counted against the name: else a throttled
        // address could still test guesses against the remembered logins for free.
        d->perUser.failed(Impl::userKey(user));
        return throttled(addressWait);
    }
    step.kind = AuthStep::Kind::NeedsCheck;
    step.user = std::move(user);
    step.password = std::move(password);
    step.address = address;
    return step;
}

std::optional<Caller> Authenticator::finish(const AuthStep& step) {
    if (step.kind == AuthStep::Kind::Known) return step.caller;
    if (step.kind != AuthStep::Kind::NeedsCheck) return std::nullopt;
    const std::string userKey = Impl::userKey(step.user);
    if (!step.account) {
        d->spendAsAFailedCheck(step.password);
    } else if (d->verify(step.account->passwordHash, step.password)) {
        const auto key = d->digest(step.user, step.password, step.account->passwordHash);
        {
            std::lock_guard lock(d->mutex);
            // Bounded: when full, start over; the logins in use are checked again once each.
            if (d->remembered.size() >= Impl::kMaxRemembered) d->remembered.clear();
            d->remembered.insert(key);
        }
        d->perUser.succeeded(userKey);
        return CallerOf(*step.account);
    }
    d->perUser.failed(userKey);
    d->perAddress.failed(step.address);
    return std::nullopt;
}

std::optional<Caller> Authenticator::authenticate(std::string_view header, const std::string& address) {
    AuthStep step = begin(header, address);
    return finish(step);
}
