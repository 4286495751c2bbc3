// A lookup's reply body: decoded, its wrapping taken off, read as a record.
// Whatever the server sends ends in a record or the conversion error; a record
// read this way comes back unchanged when wrapped again, so the unwrapping
// never takes characters of the record itself.
#include "fuzz_input.h"
#include "records/json.h"
#include "client/rest.h"

namespace {

template <class Record>
void lookup(const QString& body) {
    std::unique_ptr<Record> record;
    try {
        record = JsonToObject<Record>(UnwrapResult(body));
    } catch (const EConversionError&) {
        return;
    }
    FUZZ_CHECK(record != nullptr);
    const QString json = ObjectToJsonString(*record);
    const QString rewrapped = QStringLiteral(" \r\n{\"RESULT\":[[") + json + QStringLiteral("]]}\n");
    const QString unwrapped = UnwrapResult(rewrapped);
    FUZZ_CHECK(unwrapped == json);
    FUZZ_CHECK(ObjectToJsonString(*JsonToObject<Record>(unwrapped)) == json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = fuzzinput::Utf8(data, size);
    const QString unwrapped = UnwrapResult(body);
    FUZZ_CHECK(unwrapped.size() <= body.size());
    FUZZ_CHECK(body.contains(unwrapped));
    lookup<TCovid19>(body);
    lookup<TCovid19Sistema>(body);
    return 0;
}
