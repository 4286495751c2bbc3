#include "auth.h"

#include <array>
#include <cstdint>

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

bool BasicAuth::accepts(std::string_view header) const {
    // Scheme name without regard to case, then one or more blanks.
    constexpr std::string_view scheme = "basic";
    if (header.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    size_t pos = scheme.size();
    if (header[pos] != ' ') return false;
    while (pos < header.size() && header[pos] == ' ') ++pos;
    size_t end = header.size();
    while (end > pos && header[end - 1] == ' ') --end;

    auto decoded = DecodeBase64(header.substr(pos, end - pos));
    if (!decoded) return false;
    auto colon = decoded->find(':');
    if (colon == std::string::npos) return false;
    // Both halves are always compared, so the time says nothing about which one failed.
    bool userOk = ConstantTimeEquals(std::string_view(*decoded).substr(0, colon), m_user);
    bool passwordOk = ConstantTimeEquals(std::string_view(*decoded).substr(colon + 1), m_password);
    return userOk & passwordOk;
}
