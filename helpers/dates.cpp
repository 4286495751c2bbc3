/*
 * Reads date and time text in the desktop's short-date order and separator, falling back to
 * dd/MM/yyyy. DateSettingsFromFormat turns a format such as "M/d/yy" into an order and a
 * separator. ParseDateTime tries readDate and then, after blanks, readTime; both advance one
 * shared position. TextToDateTime feeds these the system locale's format and the current year, and
 * Isdate adds a ten-character minimum and turns any exception into false.
 */
#include "helpers/internal.h"
#include "helpers/libcovid19.h"

#include <QDateTime>

namespace helpers_internal {

namespace {

// The fallback format for the C locale and for formats that name no numeric day, month and year.
const QString kBrazilianShortDate = QStringLiteral("dd/MM/yyyy");

// Reads a run of ASCII digits at pos; the number of digits read goes to count.
int readNumber(const QString& s, qsizetype& pos, int& count) {
    // Only the first nine digits are added in, which keeps value below 2^31; count still counts
    // every digit, so "0012" gives 12 with count 4.
    int value = 0;
    count = 0;
    while (pos < s.size() && s.at(pos) >= QLatin1Char('0') && s.at(pos) <= QLatin1Char('9')) {
        if (count < 9)  // more digits than any field may have: refused by the caller
            value = value * 10 + (s.at(pos).unicode() - '0');
        ++count;
        ++pos;
    }
    return value;
}

void skipBlanks(const QString& s, qsizetype& pos) {
    while (pos < s.size() && s.at(pos) == QLatin1Char(' '))
        ++pos;
}

bool readDate(const QString& s, qsizetype& pos, const DateSettings& settings, int referenceYear,
              QDate& date) {
    int values[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // The separator must follow each number directly, so a blank inside the date fails
            // here.
            if (pos >= s.size() || s.at(pos) != settings.separator)
                return false;
            ++pos;
        }
        values[i] = readNumber(s, pos, counts[i]);
    }
    // values and counts are in text order; these indexes say which of them is the day, the month
    // and the year.
    int yi = 2, mi = 1, di = 0;
    switch (settings.order) {
    case DateOrder::DayMonthYear: di = 0; mi = 1; yi = 2; break;
    case DateOrder::MonthDayYear: mi = 0; di = 1; yi = 2; break;
    case DateOrder::YearMonthDay: yi = 0; mi = 1; di = 2; break;
    }
    if (counts[di] < 1 || counts[di] > 2 || counts[mi] < 1 || counts[mi] > 2)
        return false;
    int year = values[yi];
    if (counts[yi] == 2) {
        // The century that puts the year at most 80 years back and 19 ahead.
        const int low = referenceYear - 80;
        // With referenceYear 2024, low is 1944: "45" gives 1944 + ((45 - 1944) % 100 + 100) % 100
        // = 1945, and "43" gives 2043; the double modulo turns C++'s negative remainder into
        // 0..99.
        year = low + ((year - low) % 100 + 100) % 100;
    } else if (counts[yi] != 4) {
        return false;
    }
    // QDate has no year 0, so "0000" is refused like any impossible date.
    if (!QDate::isValid(year, values[mi], values[di]))
        return false;
    date = QDate(year, values[mi], values[di]);
    return true;
}

bool readTime(const QString& s, qsizetype& pos, QTime& time) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    for (; n < 3; ++n) {
        if (n > 0) {
            // A missing colon ends the time: after the minutes it means no seconds (0), and after
            // the hour alone it is refused below.
            if (pos >= s.size() || s.at(pos) != QLatin1Char(':'))
                break;
            ++pos;
        }
        int count = 0;
        parts[n] = readNumber(s, pos, count);
        if (count < 1 || count > 2)
            return false;
    }
    if (n < 2)  // an hour alone is not a time
        return false;
    if (!QTime::isValid(parts[0], parts[1], parts[2]))
        return false;
    time = QTime(parts[0], parts[1], parts[2]);
    return true;
}

}  // namespace

DateSettings BrazilianDateSettings() { return DateSettings{DateOrder::DayMonthYear, QLatin1Char('/')}; }

bool DateSettingsFromFormat(const QString& format, DateSettings& settings) {
    // Positions of the numeric day, month and year fields, and the first
    // character between the first two fields.
    int dayAt = -1, monthAt = -1, yearAt = -1, field = 0;
    QChar separator;
    bool betweenFirstTwo = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {  // quoted literal text
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // Three or more d or M letters name a weekday or a month and fall to the letter case
        // below; y counts as a field at any length.
        const bool isField = (c == QLatin1Char('d') && run <= 2) || (c == QLatin1Char('M') && run <= 2) ||
                             c == QLatin1Char('y');
        if (isField) {
            if (c == QLatin1Char('d'))
                dayAt = field;
            else if (c == QLatin1Char('M'))
                monthAt = field;
            else
                yearAt = field;
            ++field;
            // The separator is taken only from the gap right after the first field: "dd. MM.yyyy"
            // gives '.', and the blank is passed over.
            betweenFirstTwo = (field == 1);
        } else if (c.isLetter()) {
            return false;  // a month or weekday name: not a numeric short date
        } else if (betweenFirstTwo && separator.isNull() && c != QLatin1Char(' ')) {
            separator = c;
        }
        i += run;
    }
    // There must be exactly three fields, one of each kind: "dd/dd/yyyy" has no month and is
    // refused.
    if (field != 3 || dayAt < 0 || monthAt < 0 || yearAt < 0 || separator.isNull())
        return false;
    // Only these three orders are accepted, so "yyyy/dd/MM" is refused; settings are written only
    // after every test has passed.
    if (dayAt < monthAt && monthAt < yearAt)
        settings.order = DateOrder::DayMonthYear;
    else if (monthAt < dayAt && dayAt < yearAt)
        settings.order = DateOrder::MonthDayYear;
    else if (yearAt < monthAt && monthAt < dayAt)
        settings.order = DateOrder::YearMonthDay;
    else
        return false;
    settings.separator = separator;
    return true;
}

QString ShortDateFormatFor(const QLocale& locale) {
    // The C/POSIX locale means no regional settings at all.
    if (locale.language() == QLocale::C)
        return kBrazilianShortDate;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    DateSettings unused;
    // The format itself is returned, and callers derive the settings from it again.
    return DateSettingsFromFormat(format, unused) ? format : kBrazilianShortDate;
}

bool ParseDateTime(const QString& text, const DateSettings& settings, int referenceYear,
                   QDate& date, QTime& time) {
    qsizetype pos = 0;
    skipBlanks(text, pos);
    // Kept so that a failed date read, which may have moved pos, can restart as a time.
    const qsizetype start = pos;
    QDate d;
    QTime t(0, 0);
    if (readDate(text, pos, settings, referenceYear, d)) {
        const qsizetype afterDate = pos;
        skipBlanks(text, pos);
        if (pos < text.size()) {
            // Text right after the date, as in "01/02/2024x", is refused rather than read as a
            // time.
            if (pos == afterDate)  // the time must stand apart from the date
                return false;
            if (!readTime(text, pos, t))
                return false;
        }
    } else {
        pos = start;
        if (!readTime(text, pos, t))
            return false;
        d = QDate(1899, 12, 30);
    }
    skipBlanks(text, pos);
    if (pos != text.size())
        return false;
    date = d;
    time = t;
    return true;
}

}  // namespace helpers_internal

using namespace helpers_internal;

QString ShortDateFormat() { return ShortDateFormatFor(QLocale::system()); }

bool TextToDateTime(const QString& text, QDateTime& result) {
    DateSettings settings = BrazilianDateSettings();
    // The return value is ignored: on failure the settings stay Brazilian, and ShortDateFormat
    // only gives formats that have already passed this check.
    DateSettingsFromFormat(ShortDateFormat(), settings);
    QDate date;
    QTime time;
    if (!ParseDateTime(text, settings, QDate::currentDate().year(), date, time))
        return false;
    result = QDateTime(date, time);
    // A local time skipped by a daylight-saving change still names that day.
    if (!result.isValid())
        result = date.startOfDay().addSecs(QTime(0, 0).secsTo(time));
    return true;
}

bool Isdate(const QString& aData) {
    // Checked before any parse, so "1/2/2024" is refused even though it reads as a date with only
    // 8 characters.
    if (aData.size() < 10)
        return false;
    try {
        QDateTime unused;
        return TextToDateTime(aData, unused);
    } catch (...) {
        return false;
    }
}
