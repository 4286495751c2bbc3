#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Checks a request body before it reaches the record readers, so a bad body is
// answered with 400 and never half-read into a record.
enum class MemberKind { Text, Flag, Integer, DateTime };

struct MemberSpec {
    std::string name;  // JSON member name
    MemberKind kind;
};

// A scalar member value as it stood in the text.
struct ScalarValue {
    enum class Type { Null, Bool, Integer, Float, String } type = Type::Null;
    bool flag = false;
    int64_t integer = 0;
    std::string text;  // strings; numbers as written
};

struct FlatObject {
    // Known members, keyed by their declared name; later duplicates win.
    std::map<std::string, ScalarValue> members;
};

// Parses `body` as one JSON object whose known members (matched without regard
// to case, as the record readers match them) hold values of their kind.
// Unknown members are skipped. On failure returns nothing and sets `error`.
std::optional<FlatObject> ParseFlatObject(std::string_view body, const std::vector<MemberSpec>& known,
                                          std::string& error);

// The members of the case record and of the audit envelope.
const std::vector<MemberSpec>& Covid19Members();
const std::vector<MemberSpec>& EnvelopeMembers();
