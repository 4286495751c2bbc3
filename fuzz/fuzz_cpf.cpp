// The CPF check on any text, as UTF-8 and as raw UTF-16 (a field may hold lone
// surrogates): it answers and never raises. Only the first eleven characters
// after the clean-up carry the check, so a text accepted has at least eleven.
#include "fuzz_input.h"
#include "checks/cpf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const QString& text : {fuzzinput::Utf8(data, size), fuzzinput::Utf16(data, size)}) {
        if (ValidaCPF(text))
            FUZZ_CHECK(text.size() >= 11);
    }
    return 0;
}
