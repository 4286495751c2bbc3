/*
 * Validates a request body in one streaming pass before any record reader sees it. ParseFlatObject
 * rejects a body holding a NUL, then drives FlatSax through nlohmann's SAX parser. FlatSax tracks
 * the nesting depth and, at depth 1, which known member the last key named. Each top-level scalar
 * of a known member is checked against its MemberKind and stored in the FlatObject; values of
 * unknown members are walked but kept nowhere. Covid19Members and EnvelopeMembers each build once
 * the member lists that callers pass in.
 */
#include "json_input.h"

#include <QString>
#include <limits>
#include <nlohmann/json.hpp>

#include "records/covid19.h"
#include "records/json.h"

namespace {

using json = nlohmann::json;

// The outer object is depth 1; an open that would pass this depth fails, so the 33rd nested
// bracket ends the parse.
constexpr int kMaxDepth = 32;

// Only ASCII letters are folded; other bytes, UTF-8 sequences included, pass unchanged, so only
// ASCII letters in member names match without regard to case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Streams the text once; keeps only the top-level scalars of known members.
class FlatSax : public nlohmann::json_sax<json> {
public:
    // Indexed by lowercased name; emplace keeps the first spec when two lowercase to the same
    // name.
    FlatSax(const std::vector<MemberSpec>& known, FlatObject& out, std::string& error)
        : m_out(out), m_error(error) {
        for (const auto& m : known) m_index.emplace(lower(m.name), &m);
    }

    bool null() override { return scalar(ScalarValue{}); }
    bool boolean(bool v) override {
        ScalarValue s;
        s.type = ScalarValue::Type::Bool;
        s.flag = v;
        return scalar(std::move(s));
    }
    bool number_integer(number_integer_t v) override {
        ScalarValue s;
        s.type = ScalarValue::Type::Integer;
        s.integer = v;
        s.text = std::to_string(v);
        return scalar(std::move(s));
    }
    // Values above INT64_MAX are tagged Float so an Integer member rejects them; their digits
    // still stand in text.
    bool number_unsigned(number_unsigned_t v) override {
        ScalarValue s;
        s.type = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? ScalarValue::Type::Float
                                                                                : ScalarValue::Type::Integer;
        s.integer = static_cast<int64_t>(v);
        s.text = std::to_string(v);
        return scalar(std::move(s));
    }
    // The raw token is kept, so the value reaches the caller as written: 1.50 stays "1.50".
    bool number_float(number_float_t, const string_t& raw) override {
        ScalarValue s;
        s.type = ScalarValue::Type::Float;
        s.text = raw;
        return scalar(std::move(s));
    }
    bool string(string_t& v) override {
        ScalarValue s;
        s.type = ScalarValue::Type::String;
        s.text = std::move(v);
        return scalar(std::move(s));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    // Only keys of the outer object select a member. An unknown key clears m_current, so its value
    // is not stored under the member named before it.
    bool key(string_t& k) override {
        if (m_depth == 1) {
            auto it = m_index.find(lower(k));
            m_current = it == m_index.end() ? nullptr : it->second;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        return fail("malformed JSON near byte " + std::to_string(position));
    }

private:
    // Checked before the increment: the first open must be an object, and at depth 1 an open right
    // after a known key means that member holds a container, so {"id":[1]} fails naming id.
    bool open(bool object) {
        if (m_depth == 0 && !object) return fail("the body is not a JSON object");
        if (m_depth == 1 && m_current) return fail("member " + m_current->name + " must not be an object or array");
        if (++m_depth > kMaxDepth) return fail("JSON nested too deeply");
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }
    // At depth 0 a scalar is the whole body, such as 42. Only depth-1 values of known members are
    // stored, under the spec's declared name, so a repeated key overwrites the earlier value.
    bool scalar(ScalarValue v) {
        if (m_depth == 0) return fail("the body is not a JSON object");
        if (m_depth == 1 && m_current) {
            if (!fits(*m_current, v)) return fail("member " + m_current->name + " has the wrong type");
            m_out.members[m_current->name] = std::move(v);
        }
        return true;
    }
    static bool isInt32(int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
    // Text takes any non-bool scalar, numbers included. Integer takes a JSON integer within int32
    // or a string toInt parses: "42" passes, 3000000000 and 4.0 fail. DateTime passes only when
    // Iso8601ToDateTime does not throw.
    static bool fits(const MemberSpec& rule, const ScalarValue& v) {
        using T = ScalarValue::Type;
        if (v.type == T::Null) return true;  // null reads as the empty value
        switch (rule.kind) {
        case MemberKind::Text:
            return v.type != T::Bool;
        case MemberKind::Flag:
            return v.type == T::Bool;
        case MemberKind::Integer:
            if (v.type == T::Integer) return isInt32(v.integer);
            if (v.type == T::String) {
                bool ok = false;
                QString::fromStdString(v.text).toInt(&ok);
                return ok;
            }
            return false;
        case MemberKind::DateTime:
            if (v.type != T::String) return false;
            try {
                Iso8601ToDateTime(QString::fromStdString(v.text));
                return true;
            } catch (...) {
                return false;
            }
        }
        return false;
    }
    // Only the first message is kept, so the earliest cause is reported; returning false makes
    // sax_parse stop and return false.
    bool fail(std::string message) {
        if (m_error.empty()) m_error = std::move(message);
        return false;
    }

    std::map<std::string, const MemberSpec*> m_index;
    const MemberSpec* m_current = nullptr;
    int m_depth = 0;
    FlatObject& m_out;
    std::string& m_error;
};

}  // namespace

// error is cleared first so a message from an earlier call does not carry over into this one.
std::optional<FlatObject> ParseFlatObject(std::string_view body, const std::vector<MemberSpec>& known,
                                          std::string& error) {
    error.clear();
    // JSON has no place for a raw NUL, and the parser would take one for the end of
    // the text and accept whatever follows it.
    if (body.find('\0') != std::string_view::npos) {
        error = "the body holds a NUL byte";
        return std::nullopt;
    }
    FlatObject out;
    FlatSax sax(known, out, error);
    bool ok = false;
    // An exception from the parser still yields nullopt; its text is used only when FlatSax has
    // not already recorded a cause.
    try {
        ok = json::sax_parse(body.begin(), body.end(), &sax);
    } catch (const std::exception& e) {
        if (error.empty()) error = std::string("malformed JSON: ") + e.what();
        ok = false;
    }
    if (!ok) {
        if (error.empty()) error = "malformed JSON";
        return std::nullopt;
    }
    return out;
}

// Built once, under the guarantees of static local initialization, from the record's field table;
// any field type other than Text, Flag or Integer is checked as DateTime.
const std::vector<MemberSpec>& Covid19Members() {
    static const std::vector<MemberSpec> members = [] {
        std::vector<MemberSpec> v;
        for (const auto& f : TCovid19::Fields()) {
            MemberKind k = f.type == FieldType::Text   ? MemberKind::Text
                         : f.type == FieldType::Flag   ? MemberKind::Flag
                         : f.type == FieldType::Integer ? MemberKind::Integer
                                                        : MemberKind::DateTime;
            v.push_back({f.jsonName, k});
        }
        return v;
    }();
    return members;
}

// putJsonString reads operacao, ip, nome_computador and id_covid19 by these same names.
const std::vector<MemberSpec>& EnvelopeMembers() {
    static const std::vector<MemberSpec> members = {
        {"id", MemberKind::Integer},        {"jsonstring", MemberKind::Text},
        {"operacao", MemberKind::Text},     {"ip", MemberKind::Text},
        {"nome_computador", MemberKind::Text}, {"id_covid19", MemberKind::Integer},
    };
    return members;
}
