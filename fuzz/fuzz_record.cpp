// The case-record and configuration-record reader on any text. Reading either
// gives a record or raises the conversion error, nothing else; what it reads
// writes as plain ASCII and reads back to the same JSON.
#include "fuzz_input.h"
#include "records/json.h"

namespace {

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 127)
            return false;
    return true;
}

template <class Record>
void readWriteRead(const QString& text) {
    std::unique_ptr<Record> first;
    try {
        first = JsonToObject<Record>(text);
    } catch (const EConversionError&) {
        return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzinput::Utf8(data, size);
    readWriteRead<TCovid19>(text);
    readWriteRead<TCovid19Sistema>(text);
    return 0;
}
