#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "covid19_fields.def"

// The case record: one flat object, 132 fields in a fixed order that is also
// the JSON member order. Every field is declared once, in covid19_fields.def.
enum class FieldType { Text, Flag, Integer, DateTime };

enum class Covid19Field : int {
#define VK_ENUM(type, field, prop) field,
    VK_COVID19_FIELDS(VK_ENUM)
#undef VK_ENUM
        Count
};

class TCovid19 {
public:
#define VK_TYPE_TEXT QString
#define VK_TYPE_FLAG bool
#define VK_TYPE_INT int32_t
#define VK_TYPE_DATETIME double
#define VK_ACCESSORS(type, field, prop)                              \
    VK_TYPE_##type Get##prop() const { return field; }               \
    void Set##prop(const VK_TYPE_##type& value) { field = value; }
    VK_COVID19_FIELDS(VK_ACCESSORS)
#undef VK_ACCESSORS

    // Field access by index, for the JSON conversions and the window's binding tables.
    using Member = std::variant<QString TCovid19::*, bool TCovid19::*, int32_t TCovid19::*, double TCovid19::*>;
    struct FieldInfo {
        const char* fieldName;  // "Fmedico"
        const char* jsonName;   // "medico"
        FieldType type;
        Member member;
    };
    static constexpr int FieldCount = static_cast<int>(Covid19Field::Count);
    static const std::array<FieldInfo, FieldCount>& Fields();
    static const FieldInfo& Info(Covid19Field f) { return Fields()[static_cast<int>(f)]; }

    QString text(Covid19Field f) const { return this->*std::get<QString TCovid19::*>(Info(f).member); }
    void setText(Covid19Field f, const QString& v) { this->*std::get<QString TCovid19::*>(Info(f).member) = v; }
    bool flag(Covid19Field f) const { return this->*std::get<bool TCovid19::*>(Info(f).member); }
    void setFlag(Covid19Field f, bool v) { this->*std::get<bool TCovid19::*>(Info(f).member) = v; }

    bool operator==(const TCovid19&) const = default;

private:
#define VK_FIELD(type, field, prop) VK_TYPE_##type field{};
    VK_COVID19_FIELDS(VK_FIELD)
#undef VK_FIELD
};

#undef VK_TYPE_TEXT
#undef VK_TYPE_FLAG
#undef VK_TYPE_INT
#undef VK_TYPE_DATETIME
