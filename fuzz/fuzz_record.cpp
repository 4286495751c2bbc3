// The case-record and configuration-record reader on any text. Reading either
// gives a record or raises the conversion error, nothing else; what it reads
// writes as plain ASCII and reads back to the same JSON. The case record is
// also read a second way, through the parser's document model: both must
// agree on what is an object, and on the texts, flags and number they find.
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>

#include "fuzz_input.h"
#include "records/json.h"

namespace {

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// record: what the reader made of the text, null when it raised.
void compareWithDocument(const QString& text, const TCovid19* record) {
    const std::string utf8 = text.toStdString();
    nlohmann::json document;
    bool isObject = false;
    try {
        document = nlohmann::json::parse(utf8);
        isObject = document.is_object();
    } catch (const nlohmann::json::exception&) {
    }
    // The parser takes a raw NUL for the end of the text; the reader refuses it.
    if (utf8.find('\0') != std::string::npos)
        isObject = false;
    FUZZ_CHECK(isObject == (record != nullptr));
    if (!record)
        return;

    // Members by name without regard to case; a field is compared only when one
    // spelling of its name is there (the document keeps no order between
    // spellings that differ in case).
    std::unordered_map<std::string, std::pair<int, const nlohmann::json*>> members;
    for (auto it = document.begin(); it != document.end(); ++it) {
        auto& [spellings, value] = members[asciiLower(it.key())];
        ++spellings;
        value = &it.value();
    }
    for (const TCovid19::FieldInfo& info : TCovid19::Fields()) {
        const auto found = members.find(asciiLower(info.fieldName + 1));
        if (found == members.end() || found->second.first != 1)
            continue;
        const nlohmann::json* value = found->second.second;
        if (info.type == FieldType::Text && value->is_string())
            FUZZ_CHECK((*record).*std::get<QString TCovid19::*>(info.member) ==
                       QString::fromStdString(value->get<std::string>()));
        if (info.type == FieldType::Flag && value->is_boolean())
            FUZZ_CHECK((*record).*std::get<bool TCovid19::*>(info.member) == value->get<bool>());
        if (info.type == FieldType::Integer && value->is_number_integer()) {
            const int64_t n = value->get<int64_t>();
            const bool fits = value->is_number_unsigned() ? value->get<uint64_t>() <= INT32_MAX
                                                          : n >= INT32_MIN && n <= INT32_MAX;
            FUZZ_CHECK(record->GetId() == (fits ? n : 0));
        }
    }
}

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 127)
            return false;
    return true;
}

template <class Record>
std::unique_ptr<Record> readWriteRead(const QString& text) {
    std::unique_ptr<Record> first;
    try {
        first = JsonToObject<Record>(text);
    } catch (const EConversionError&) {
        return nullptr;
    }
    FUZZ_CHECK(first != nullptr);
    const QString written = ObjectToJsonString(*first);
    FUZZ_CHECK(isAscii(written));
    std::unique_ptr<Record> second;
    try {
        second = JsonToObject<Record>(written);
    } catch (const EConversionError&) {
        FUZZ_CHECK(!"the writer's own text does not read back");
    }
    FUZZ_CHECK(ObjectToJsonString(*second) == written);
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzinput::Utf8(data, size);
    compareWithDocument(text, readWriteRead<TCovid19>(text).get());
    readWriteRead<TCovid19Sistema>(text);
    return 0;
}
