/*
 * Writes the three records as compact JSON into a QString in two passes over the record's field
 * table. The first pass sums the exact length of every member, and the second fills a string of
 * that size directly. Both passes must agree character by character: kEscapedLength, the member
 * prefixes and the fixed date-time width keep them in step, and the assertion at the end checks
 * it. Text values are escaped to ASCII.
 */
#include <array>
#include <charconv>
#include <cstring>
#include <span>
#include <vector>

#include "json.h"
#include "json_internal.h"
#include "record_tables.h"

namespace {

// Escaped length of each ASCII character: 1 as is, 2 for the short escapes,
// 6 for \uXXXX. Characters above 127 are always 6.
constexpr std::array<unsigned char, 128> kEscapedLength = [] {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = c < 32 ? 6 : 1;
    // The solidus is escaped as \/ as well; this list must match shortEscape, or the counted and
    // written lengths differ.
    for (char c : {'"', '\\', '/', '\b', '\t', '\n', '\f', '\r'}) t[static_cast<unsigned char>(c)] = 2;
    return t;
}();

constexpr char shortEscape(char16_t c) {
    switch (c) {
        case u'"': return '"';
        case u'\\': return '\\';
        case u'/': return '/';
        case u'\b': return 'b';
        case u'\t': return 't';
        case u'\n': return 'n';
        case u'\f': return 'f';
        case u'\r': return 'r';
        default: return 0;
    }
}

std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

qsizetype escapedLength(const QString& text) {
    qsizetype n = 0;
    // Example: a, a quote and é count 1 + 2 + 6 = 9.
    for (const char16_t c : units(text)) n += c < 128 ? kEscapedLength[c] : 6;
    return n;
}

char16_t* putAscii(char16_t* p, std::string_view s) {
    for (const char c : s) *p++ = static_cast<unsigned char>(c);
    return p;
}

char16_t* putEscaped(char16_t* p, const QString& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char16_t c : units(text)) {
        if (c < 128 && kEscapedLength[c] == 1) {
            *p++ = c;
        } else if (const char e = shortEscape(c)) {
            *p++ = u'\\';
            *p++ = static_cast<char16_t>(e);
        } else {
            *p++ = u'\\';
            *p++ = u'u';
            *p++ = hex[c >> 12];
            *p++ = hex[(c >> 8) & 0xF];
            *p++ = hex[(c >> 4) & 0xF];
            *p++ = hex[c & 0xF];
        }
    }
    return p;
}

// "{"name": for the first member, ,"name": for the others; built once per table.
template <class Info>
const std::vector<std::string>& memberPrefixes(std::span<const Info> fields) {
    // A static inside the template: one vector per Info type, built from the first table passed,
    // which each record type's single table satisfies.
    static const std::vector<std::string> prefixes = [fields] {
        std::vector<std::string> v;
        v.reserve(fields.size());
        for (const Info& f : fields) v.push_back((v.empty() ? "{\"" : ",\"") + std::string(f.jsonName) + "\":");
        return v;
    }();
    return prefixes;
}

// Two passes: the exact length first, then the characters straight into the
// string's buffer, so the text is allocated once.
template <class Record>
QString writeRecord(const Record& record) {
    const auto fields = RecordFields(&record);
    const auto& prefixes = memberPrefixes(fields);

    // The opening brace is part of the first prefix.
    qsizetype length = 1;  // closing brace
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        length += static_cast<qsizetype>(prefixes[i].size());
        switch (f.type) {
            case FieldType::Text:
                // 2 for the quotes around the escaped text.
                length += 2 + escapedLength(record.*std::get<0>(f.member));
                break;
            case FieldType::Flag:
                length += record.*std::get<1>(f.member) ? 4 : 5;
                break;
            case FieldType::Integer: {
                char buffer[16];
                // Formats into a scratch buffer only to measure; 16 characters hold any int32,
                // -2147483648 being 11.
                length += std::to_chars(buffer, buffer + sizeof buffer, record.*std::get<2>(f.member)).ptr - buffer;
                break;
            }
            case FieldType::DateTime:
                // Date-times are always 24 characters plus quotes, whatever the value.
                length += 2 + vkjson::kIso8601Length;
                break;
        }
    }

    // Left uninitialized because the loop below writes every unit.
    QString out(length, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        p = putAscii(p, prefixes[i]);
        switch (f.type) {
            case FieldType::Text:
                *p++ = u'"';
                p = putEscaped(p, record.*std::get<0>(f.member));
                *p++ = u'"';
                break;
            case FieldType::Flag:
                p = putAscii(p, record.*std::get<1>(f.member) ? "true" : "false");
                break;
            case FieldType::Integer: {
                char buffer[16];
                const char* end = std::to_chars(buffer, buffer + sizeof buffer, record.*std::get<2>(f.member)).ptr;
                p = putAscii(p, std::string_view(buffer, static_cast<size_t>(end - buffer)));
                break;
            }
            case FieldType::DateTime: {
                char buffer[vkjson::kIso8601Length];
                vkjson::FormatIso8601(record.*std::get<3>(f.member), buffer);
                *p++ = u'"';
                p = putAscii(p, std::string_view(buffer, sizeof buffer));
                *p++ = u'"';
                break;
            }
        }
    }
    *p++ = u'}';
    // Trips in debug builds when the two passes disagreed on the length.
    Q_ASSERT(p == reinterpret_cast<char16_t*>(out.data()) + out.size());
    return out;
}

}  // namespace

QString ObjectToJsonString(const TCovid19& record) { return writeRecord(record); }
QString ObjectToJsonString(const TCovid19Sistema& record) { return writeRecord(record); }
QString ObjectToJsonString(const TCovid19Json& record) { return writeRecord(record); }
