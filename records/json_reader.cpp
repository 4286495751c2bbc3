#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <unordered_map>

#include "json.h"
#include "json_internal.h"
#include "record_tables.h"

namespace {

// Iterator over the UTF-8 text that remembers the last byte the parser looked
// at. The parser hands integers over as values only, so "-0" would come back
// as "0"; with this the number's own text can be taken from the input.
class TrackingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator() = default;
    TrackingIterator(const char* p, const char** last) : m_p(p), m_last(last) {}
    const char& operator*() const {
        *m_last = m_p;
        return *m_p;
    }
    TrackingIterator& operator++() {
        ++m_p;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++m_p;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return m_p == other.m_p; }

private:
    const char* m_p = nullptr;
    const char** m_last = nullptr;
};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Field names in lower case -> field index.
template <class Info>
const std::unordered_map<std::string, int>& fieldIndex(std::span<const Info> fields) {
    static const std::unordered_map<std::string, int> index = [fields] {
        std::unordered_map<std::string, int> m;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string name(fields[i].fieldName);
            for (char& c : name) c = asciiLower(c);
            m.emplace(std::move(name), static_cast<int>(i));
        }
        return m;
    }();
    return index;
}

// Decimal text with an optional sign; anything else, or a value outside the
// 32-bit range, is 0.
int32_t integerFromText(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return 0;
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? value : 0;
}

// A number's value for the integer field: 0 unless it is a whole number
// within 32 bits (5.0 and 1e2 count, 5.5 and 1e10 do not).
int32_t integerFromDouble(double v) {
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) return 0;
    return std::trunc(v) == v ? static_cast<int32_t>(v) : 0;
}

template <class Record>
class RecordReader {
public:
    using Fields = decltype(RecordFields(static_cast<const Record*>(nullptr)));
    using string_t = std::string;
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using binary_t = nlohmann::json::binary_t;

    RecordReader(Record& record, const char* begin, const char* const* lastRead)
        : m_record(record), m_fields(RecordFields(&record)), m_index(fieldIndex(m_fields)),
          m_begin(begin), m_lastRead(lastRead) {}

    // The top-level value was an object and it was closed.
    bool complete() const { return m_sawObject && m_depth == 0; }

    bool null() { return scalar([this](int f) { setEmpty(f); }); }
    bool boolean(bool v) {
        return scalar([&](int f) {
            if (type(f) == FieldType::Flag)
                m_record.*std::get<1>(m_fields[f].member) = v;
            else
                setEmpty(f);
        });
    }
    bool number_integer(number_integer_t v) { return integer(v >= INT32_MIN && v <= INT32_MAX, v); }
    bool number_unsigned(number_unsigned_t v) {
        return integer(v <= INT32_MAX, static_cast<int64_t>(std::min<number_unsigned_t>(v, INT32_MAX)));
    }
    bool number_float(number_float_t v, const string_t& text) {
        return scalar([&](int f) {
            switch (type(f)) {
                case FieldType::Text:
                    m_record.*std::get<0>(m_fields[f].member) = QString::fromLatin1(text.data(), qsizetype(text.size()));
                    break;
                case FieldType::Integer:
                    m_record.*std::get<2>(m_fields[f].member) = integerFromDouble(v);
                    break;
                default:
                    setEmpty(f);
            }
        });
    }
    bool string(string_t& s) {
        return scalar([&](int f) {
            switch (type(f)) {
                case FieldType::Text:
                    m_record.*std::get<0>(m_fields[f].member) = QString::fromUtf8(s.data(), qsizetype(s.size()));
                    break;
                case FieldType::Integer:
                    m_record.*std::get<2>(m_fields[f].member) = integerFromText(s);
                    break;
                case FieldType::DateTime: {
                    double value = 0;
                    m_record.*std::get<3>(m_fields[f].member) = vkjson::ParseIso8601(s, value) ? value : 0.0;
                    break;
                }
                case FieldType::Flag:
                    setEmpty(f);
            }
        });
    }
    bool binary(binary_t&) { return scalar([this](int f) { setEmpty(f); }); }

    bool start_object(std::size_t) {
        if (m_depth == 0) {
            if (m_sawObject) return false;
            m_sawObject = true;
        } else {
            nested();
        }
        ++m_depth;
        return true;
    }
    bool start_array(std::size_t) {
        if (m_depth == 0) return false;  // an array is not an object
        nested();
        ++m_depth;
        return true;
    }
    bool end_object() { return --m_depth >= 0; }
    bool end_array() { return --m_depth >= 0; }

    bool key(string_t& name) {
        if (m_depth != 1) return true;
        m_key.assign(1, 'f');
        for (const char c : name) m_key.push_back(asciiLower(c));
        const auto it = m_index.find(m_key);
        m_target = it == m_index.end() ? -1 : it->second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

private:
    FieldType type(int f) const { return m_fields[f].type; }

    // A value of the record's member: handed to apply() when the member names a field.
    template <class Apply>
    bool scalar(Apply apply) {
        if (m_depth == 0) return false;  // a scalar is not an object
        if (m_depth == 1 && m_target >= 0) apply(m_target);
        m_target = -1;
        return true;
    }

    bool integer(bool inRange, int64_t v) {
        return scalar([&](int f) {
            switch (type(f)) {
                case FieldType::Text:
                    m_record.*std::get<0>(m_fields[f].member) = integerText();
                    break;
                case FieldType::Integer:
                    m_record.*std::get<2>(m_fields[f].member) = inRange ? static_cast<int32_t>(v) : 0;
                    break;
                default:
                    setEmpty(f);
            }
        });
    }

    // The integer as written: the digits and sign that end at the byte before
    // the one the parser read last (it reads one byte past a number).
    QString integerText() const {
        const char* end = *m_lastRead;
        const auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '-'; };
        if (isNumberChar(*end)) ++end;  // the number ran to the end of the text
        const char* start = end;
        while (start > m_begin && isNumberChar(start[-1])) --start;
        return QString::fromLatin1(start, end - start);
    }

    // An object or array as a member's value: a field gets its empty value
    // (a wrong kind of value), the nested content is skipped whole.
    void nested() {
        if (m_depth == 1 && m_target >= 0) setEmpty(m_target);
        m_target = -1;
    }

    void setEmpty(int f) {
        const auto& member = m_fields[f].member;
        switch (type(f)) {
            case FieldType::Text: m_record.*std::get<0>(member) = QString(); break;
            case FieldType::Flag: m_record.*std::get<1>(member) = false; break;
            case FieldType::Integer: m_record.*std::get<2>(member) = 0; break;
            case FieldType::DateTime: m_record.*std::get<3>(member) = 0.0; break;
        }
    }

    Record& m_record;
    Fields m_fields;
    const std::unordered_map<std::string, int>& m_index;
    const char* m_begin;
    const char* const* m_lastRead;
    std::string m_key;
    int64_t m_depth = 0;  // 0: outside the object, 1: its members, more: inside a skipped value
    int m_target = -1;    // field of the member whose value comes next; -1 for none
    bool m_sawObject = false;
};

template <class Record>
std::unique_ptr<Record> readRecord(const QString& json) {
    const QByteArray utf8 = json.toUtf8();
    // A raw NUL is never valid JSON; the parser would take it for the end of the text.
    if (utf8.contains('\0')) throw EConversionError();
    const char* begin = utf8.constData();
    const char* lastRead = begin;
    auto record = std::make_unique<Record>();
    RecordReader<Record> reader(*record, begin, &lastRead);
    bool parsed = false;
    try {
        // The parser's SAX mode keeps its nesting on the heap, not the stack.
        parsed = nlohmann::json::sax_parse(TrackingIterator(begin, &lastRead),
                                           TrackingIterator(begin + utf8.size(), &lastRead), &reader);
    } catch (const nlohmann::json::exception&) {
        parsed = false;
    }
    if (!parsed || !reader.complete()) throw EConversionError();
    return record;
}

}  // namespace

template <>
std::unique_ptr<TCovid19> JsonToObject<TCovid19>(const QString& json) { return readRecord<TCovid19>(json); }

template <>
std::unique_ptr<TCovid19Sistema> JsonToObject<TCovid19Sistema>(const QString& json) {
    return readRecord<TCovid19Sistema>(json);
}
