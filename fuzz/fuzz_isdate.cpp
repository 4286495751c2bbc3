// The date check on any text, and the reader under it with any order and
// separator: no text makes them fail other than by answering false. A date the
// reader accepts is a real day and time, and the same day written back in the
// settings' own form reads as that day again.
#include <QDate>
#include <QTime>

#include "fuzz_input.h"
#include "helpers/internal.h"
#include "helpers/libcovid19.h"

using namespace helpers_internal;

namespace {

QString writeDate(const QDate& d, const DateSettings& settings) {
    const QString day = QString::number(d.day()).rightJustified(2, u'0');
    const QString month = QString::number(d.month()).rightJustified(2, u'0');
    const QString year = QString::number(d.year()).rightJustified(4, u'0');
    const QString sep(settings.separator);
    switch (settings.order) {
    case DateOrder::MonthDayYear: return month + sep + day + sep + year;
    case DateOrder::YearMonthDay: return year + sep + month + sep + day;
    case DateOrder::DayMonthYear: break;
    }
    return day + sep + month + sep + year;
}

void parseUnder(const QString& text, const DateSettings& settings, int referenceYear) {
    QDate date;
    QTime time;
    if (!ParseDateTime(text, settings, referenceYear, date, time))
        return;
    FUZZ_CHECK(date.isValid() && time.isValid());
    if (settings.separator.isDigit())
        return;  // a digit cannot separate numbers read digit by digit
    QDate again;
    QTime midnight;
    FUZZ_CHECK(ParseDateTime(writeDate(date, settings), settings, referenceYear, again, midnight));
    FUZZ_CHECK(again == date && midnight == QTime(0, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the settings; the rest is the text.
    DateSettings settings;
    settings.order = static_cast<DateOrder>(data[0] % 3);
    settings.separator = QLatin1Char(static_cast<char>(data[1]));
    const int referenceYear = 1900 + data[0];
    data += 2;
    size -= 2;

    for (const QString& text : {fuzzinput::Utf8(data, size), fuzzinput::Utf16(data, size)}) {
        if (Isdate(text))
            FUZZ_CHECK(text.size() >= 10);
        parseUnder(text, BrazilianDateSettings(), referenceYear);
        parseUnder(text, settings, referenceYear);
        // A regional format of any shape: what it yields must be usable.
        DateSettings fromFormat;
        if (DateSettingsFromFormat(text, fromFormat))
            parseUnder(text, fromFormat, referenceYear);
    }
    return 0;
}
