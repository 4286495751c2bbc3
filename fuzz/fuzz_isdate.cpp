// The date check on any text, and the readers under it: no text makes them fail
// other than by answering false. A date read is a real day and time; the same
// day written back as dd/MM/yyyy reads as that day again; and a text read as a
// date alone reads the same way as a date and time.
#include <QDate>
#include <QTime>

#include "fuzz_input.h"
#include "checks/internal.h"
#include "checks/dates.h"

using namespace checks_internal;

namespace {

QString writeDate(const QDate& d) {
    return QString::number(d.day()).rightJustified(2, u'0') + u'/' +
           QString::number(d.month()).rightJustified(2, u'0') + u'/' +
           QString::number(d.year()).rightJustified(4, u'0');
}

void check(const QString& text, int referenceYear) {
    if (Isdate(text))
        FUZZ_CHECK(text.size() >= 10);

    QDate dateAlone;
    const bool readAlone = ParseDate(text, referenceYear, dateAlone);
    QDate date;
    QTime time;
    if (!ParseDateTime(text, referenceYear, date, time)) {
        FUZZ_CHECK(!readAlone);
        return;
    }
    FUZZ_CHECK(date.isValid() && time.isValid());
    if (readAlone)
        FUZZ_CHECK(dateAlone == date && time == QTime(0, 0));

    const QString written = writeDate(date);
    QDate again;
    QTime midnight;
    FUZZ_CHECK(ParseDateTime(written, referenceYear, again, midnight));
    FUZZ_CHECK(again == date && midnight == QTime(0, 0));
    FUZZ_CHECK(ParseDate(written, referenceYear, again) && again == date);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the current year (two-digit years depend on it);
    // the rest is the text.
    const int referenceYear = 1900 + data[0];
    for (const QString& text : {fuzzinput::Utf8(data + 1, size - 1), fuzzinput::Utf16(data + 1, size - 1)})
        check(text, referenceYear);
    return 0;
}
