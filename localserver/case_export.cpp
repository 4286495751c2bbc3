#include "case_export.h"

#include <stdexcept>

#include "json_input.h"
#include "registry.h"

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

std::string fieldText(const ScalarValue& v) {
    switch (v.type) {
    case ScalarValue::Type::Null: return {};
    case ScalarValue::Type::Bool: return v.flag ? "true" : "false";
    case ScalarValue::Type::Integer:
    case ScalarValue::Type::Float:
    case ScalarValue::Type::String: return v.text;
    }
    return {};
}

}  // namespace

long ExportCases(Registry& registry, std::ostream& out, ExportFormat format, const std::string& since) {
    const auto& members = Covid19Members();
    if (format == ExportFormat::Csv) {
        for (size_t i = 0; i < members.size(); ++i) out << (i ? "," : "") << CsvField(members[i].name);
        out << "\r\n";
    }
    long count = 0;
    registry.forEachCase(since, [&](const std::string& json) {
        if (format == ExportFormat::Jsonl) {
            out << json << '\n';
        } else {
            std::string error;
            auto record = ParseFlatObject(json, members, error);
            // The server stored only records that passed this same check.
            if (!record) throw std::runtime_error("a stored case cannot be read: " + error);
            for (size_t i = 0; i < members.size(); ++i) {
                auto it = record->members.find(members[i].name);
                out << (i ? "," : "") << CsvField(it == record->members.end() ? std::string() : fieldText(it->second));
            }
            out << "\r\n";
        }
        if (!out) throw std::runtime_error("cannot write the export");
        ++count;
    });
    out.flush();
    if (!out) throw std::runtime_error("cannot write the export");
    return count;
}
