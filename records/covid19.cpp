/*
 * Builds, on the first call, the case record's field table. For each field of covid19_fields.def,
 * in its order, it holds the field name, a JSON member name derived from it, the value type and a
 * pointer to the member.
 */
#include "covid19.h"

#include <cctype>
#include <string>

namespace {

constexpr FieldType typeOf(std::string_view t) {
    return t == "TEXT" ? FieldType::Text
         : t == "FLAG" ? FieldType::Flag
         : t == "INT"  ? FieldType::Integer
                       : FieldType::DateTime;
}

// Member name: the field name without a leading F/f, first letter in lower case.
std::string memberName(const char* field) {
    std::string s(field);
    if (!s.empty() && (s[0] == 'F' || s[0] == 'f')) s.erase(0, 1);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace

const std::array<TCovid19::FieldInfo, TCovid19::FieldCount>& TCovid19::Fields() {
    // Kept static so the jsonName pointers taken from these strings stay valid as long as the
    // table does.
    static const std::array<std::string, FieldCount> names = {
#define VK_NAME(type, field, prop) memberName(#field),
        VK_COVID19_FIELDS(VK_NAME)
#undef VK_NAME
    };
    static const std::array<FieldInfo, FieldCount> table = {{
#define VK_INFO(type, field, prop) \
    {#field, names[static_cast<int>(Covid19Field::field)].c_str(), typeOf(#type), &TCovid19::field},
        VK_COVID19_FIELDS(VK_INFO)
#undef VK_INFO
    }};
    return table;
}
