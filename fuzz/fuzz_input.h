#pragma once

#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes as the program would see them as text.
namespace fuzzinput {

// As the client decodes a reply that names no charset (invalid bytes become U+FFFD).
inline QString Utf8(const uint8_t* data, size_t size) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(QByteArrayView(data, static_cast<qsizetype>(size)));
}

// Raw UTF-16 code units, lone surrogates included: what a text field may hold.
inline QString Utf16(const uint8_t* data, size_t size) {
    QString s(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        s[static_cast<qsizetype>(i / 2)] = QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return s;
}

}  // namespace fuzzinput

// A broken property is reported as a crash, so that the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                        \
        }                                                                        \
    } while (0)
