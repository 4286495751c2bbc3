#include "checks/internal.h"
#include "checks/dates.h"

#include <QDateTime>

namespace checks_internal {

namespace {

// The program, its masks and the registry's stored texts are Brazilian: dates are
// day/month/year with "/" whatever the desktop's language.
const QString kShortDate = QStringLiteral("dd/MM/yyyy");
constexpr QChar kSeparator = u'/';

// Reads a run of ASCII digits at pos; the number of digits read goes to count.
int readNumber(const QString& s, qsizetype& pos, int& count) {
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

// Day, month and year, in that order.
bool readDate(const QString& s, qsizetype& pos, int referenceYear, QDate& date) {
    int values[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s.at(pos) != kSeparator)
                return false;
            ++pos;
        }
        values[i] = readNumber(s, pos, counts[i]);
    }
    constexpr int di = 0, mi = 1, yi = 2;
    if (counts[di] < 1 || counts[di] > 2 || counts[mi] < 1 || counts[mi] > 2)
        return false;
    int year = values[yi];
    if (counts[yi] == 2) {
        // The century that puts the year at most 80 years back and 19 ahead.
        const int low = referenceYear - 80;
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

bool ParseDateTime(const QString& text, int referenceYear, QDate& date, QTime& time) {
    qsizetype pos = 0;
    skipBlanks(text, pos);
    const qsizetype start = pos;
    QDate d;
    QTime t(0, 0);
    if (readDate(text, pos, referenceYear, d)) {
        const qsizetype afterDate = pos;
        skipBlanks(text, pos);
        if (pos < text.size()) {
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

bool ParseDate(const QString& text, int referenceYear, QDate& date) {
    qsizetype pos = 0;
    skipBlanks(text, pos);
    QDate d;
    if (!readDate(text, pos, referenceYear, d))
        return false;
    skipBlanks(text, pos);
    if (pos != text.size())
        return false;
    date = d;
    return true;
}

}  // namespace checks_internal

using namespace checks_internal;

QString ShortDateFormat() { return kShortDate; }

bool TextToDateTime(const QString& text, QDateTime& result) {
    QDate date;
    QTime time;
    if (!ParseDateTime(text, QDate::currentDate().year(), date, time))
        return false;
    result = QDateTime(date, time);
    // A local time skipped by a daylight-saving change still names that day.
    if (!result.isValid())
        result = date.startOfDay().addSecs(QTime(0, 0).secsTo(time));
    return true;
}

bool TextToDate(const QString& text, QDate& result) {
    return ParseDate(text, QDate::currentDate().year(), result);
}

bool Isdate(const QString& aData) {
    if (aData.size() < 10)
        return false;
    try {
        QDateTime unused;
        return TextToDateTime(aData, unused);
    } catch (...) {
        return false;
    }
}
