/*
 * Converts date-time values (days from 1899-12-30, with the time of day as the fraction) to and
 * from ISO 8601 text. Both directions work through day numbers relative to 1970-01-01, computed by
 * daysFromCivil and civilFromDays, and kEpoch shifts between the two origins. FormatIso8601 writes
 * a fixed-width UTC form into a caller's buffer. ParseIso8601 reads the basic and extended forms,
 * subtracts any offset and rebuilds the value with fromDayAndTime. The QString wrappers at the end
 * add the exception for unreadable text and the current local time.
 */
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstdint>

#include "json.h"
#include "json_internal.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Proleptic Gregorian calendar, days relative to 1970-01-01.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Starts the year in March, so the leap day falls at its end; January and February count as
    // months of the previous year.
    y -= m <= 2;
    // era is the 400-year cycle, rounded down for negative years: y = -1 gives (-400) / 400 = -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year; February 1 (m = 2, d = 1) gives (153 * 11 + 2) / 5 = 337, the
    // sum of the eleven months from March to January.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Subtracting 719468 moves the count from 0000-03-01 to 1970-01-01, which comes out as 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(int64_t z) {
    // Inverse of daysFromCivil: moves day 0 to 0000-03-01, splits off the era, then finds the year
    // of the era, the March-based day and the month.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year in the March-based count, so their
    // year goes up by one.
    return {y + (m <= 2), m, d};
}

// Day 0 of the date-time values.
constexpr int64_t kEpoch = daysFromCivil(1899, 12, 30);
// Day numbers, in the date-time count, of 0001-01-01 and 9999-12-31; FormatIso8601 writes day 0
// outside them, so the year always fits four digits.
constexpr int64_t kFirstDay = daysFromCivil(1, 1, 1) - kEpoch;
constexpr int64_t kLastDay = daysFromCivil(9999, 12, 31) - kEpoch;
static_assert(kEpoch == -25569);

constexpr bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned daysInMonth(int64_t y, unsigned m) {
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; ParseIso8601 checks the month before calling.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// A date-time value keeps the day as the integer part and the time of day as
// the magnitude of the fraction, also before day 0 (-1.25 is 1899-12-29 06:00).
double fromDayAndTime(int64_t day, int64_t msOfDay) {
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

void put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// Reads exactly n digits at text[pos].
bool digits(std::string_view text, size_t& pos, int n, unsigned& value) {
    // On failure pos is left unchanged, though value may hold some digits.
    if (pos + static_cast<size_t>(n) > text.size()) return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[pos + static_cast<size_t>(i)];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += static_cast<size_t>(n);
    return true;
}

bool accept(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

namespace vkjson {

// out needs room for kIso8601Length characters; no terminating NUL is written.
void FormatIso8601(double value, char* out) {
    int64_t day = 0;
    int64_t msOfDay = 0;
    // The 4.0e6-day limit keeps value * kMsPerDay far inside int64 for llround; a larger value, an
    // infinity or NaN leaves day and msOfDay at 0.
    if (std::isfinite(value) && std::fabs(value) < 4.0e6) {
        const int64_t ms = std::llround(value * kMsPerDay);
        // Division truncates toward zero and msOfDay takes the magnitude, matching fromDayAndTime:
        // -1.25 gives ms -108000000, day -1, msOfDay 21600000 (06:00).
        day = ms / kMsPerDay;
        msOfDay = (ms < 0 ? -ms : ms) % kMsPerDay;
        if (day < kFirstDay || day > kLastDay) day = msOfDay = 0;
    }
    // After the range check the year is 1 to 9999 and is written as two halves, 2021 as 20 and 21.
    const Civil c = civilFromDays(day + kEpoch);
    const auto year = static_cast<unsigned>(c.year);
    put2(out, year / 100);
    put2(out + 2, year % 100);
    out[4] = '-';
    put2(out + 5, c.month);
    out[7] = '-';
    put2(out + 8, c.day);
    out[10] = 'T';
    const auto ms = static_cast<unsigned>(msOfDay);
    put2(out + 11, ms / 3600000);
    out[13] = ':';
    put2(out + 14, ms / 60000 % 60);
    out[16] = ':';
    put2(out + 17, ms / 1000 % 60);
    out[19] = '.';
    // The hundreds digit of the milliseconds, then the last two: 345 ms writes 3 and 45.
    out[20] = static_cast<char>('0' + ms % 1000 / 100);
    put2(out + 21, ms % 100);
    out[23] = 'Z';
}

bool ParseIso8601(std::string_view text, double& value) {
    // Date: yyyy-mm-dd or yyyymmdd.
    size_t pos = 0;
    unsigned year = 0, month = 0, day = 0;
    // The first separator decides the form: 2021-0305 fails at the second dash, and 202103-05
    // fails reading the day.
    if (!digits(text, pos, 4, year)) return false;
    const bool extended = accept(text, pos, '-');
    if (!digits(text, pos, 2, month)) return false;
    if (extended && !accept(text, pos, '-')) return false;
    if (!digits(text, pos, 2, day)) return false;
    // Checked against the month's length, so 2021-02-29 fails while 2020-02-29 passes.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;

    // Time of day: hh:nn[:ss[.fff...]] or hhnn[ss[.fff...]], then Z or an offset.
    int64_t msOfDay = 0;
    int64_t offsetMs = 0;
    // A date alone is midnight with no offset.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return false;
        ++pos;
        unsigned hour = 0, minute = 0, second = 0, milli = 0;
        if (!digits(text, pos, 2, hour)) return false;
        const bool colon = accept(text, pos, ':');
        if (!digits(text, pos, 2, minute)) return false;
        // Seconds are optional; after hh:nn they follow a colon, after hhnn they follow directly.
        if (colon ? accept(text, pos, ':') : (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) {
            if (!digits(text, pos, 2, second)) return false;
            if (accept(text, pos, '.') || accept(text, pos, ',')) {
                int n = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Beyond milliseconds the digits are read and dropped.
                    if (n < 3) milli = milli * 10 + static_cast<unsigned>(text[pos] - '0');
                    ++n;
                    ++pos;
                }
                if (n == 0) return false;
                // Pads the fraction to milliseconds: .5 becomes 500, .05 becomes 50.
                for (; n < 3; ++n) milli *= 10;
            }
        }
        // Checked after reading, so 24:00 and a 60th second are refused.
        if (hour > 23 || minute > 59 || second > 59) return false;
        msOfDay = ((hour * 60 + minute) * 60 + second) * 1000LL + milli;

        if (accept(text, pos, 'Z') || accept(text, pos, 'z')) {
        } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const int sign = text[pos] == '-' ? -1 : 1;
            ++pos;
            unsigned oh = 0, om = 0;
            if (!digits(text, pos, 2, oh)) return false;
            const bool offsetColon = accept(text, pos, ':');
            // Minutes are optional in +hh; after a colon, or when any text follows, they must be
            // two digits.
            if (offsetColon || pos < text.size()) {
                if (!digits(text, pos, 2, om)) return false;
            }
            if (oh > 23 || om > 59) return false;
            offsetMs = sign * static_cast<int64_t>((oh * 60 + om) * 60000);
        }
        // Text after the zone, or after a time without a zone, makes the whole text unreadable.
        if (pos != text.size()) return false;
    }

    // 10:00+02:00 is 08:00 UTC: the offset is taken away.
    const int64_t total = (daysFromCivil(year, month, day) - kEpoch) * kMsPerDay + msOfDay - offsetMs;
    // Floor division, since C++ division truncates: total -1 gives day -1 and a remainder of
    // 86399999, so the remainder stays within one day.
    const int64_t dayNumber = total >= 0 ? total / kMsPerDay : -((-total + kMsPerDay - 1) / kMsPerDay);
    value = fromDayAndTime(dayNumber, total - dayNumber * kMsPerDay);
    return true;
}

}  // namespace vkjson

QString DateTimeToIso8601(double value) {
    char buffer[vkjson::kIso8601Length];
    vkjson::FormatIso8601(value, buffer);
    // The buffer has no terminator, so the length is passed explicitly.
    return QString::fromLatin1(buffer, vkjson::kIso8601Length);
}

double Iso8601ToDateTime(const QString& text) {
    double value = 0;
    if (!vkjson::ParseIso8601(text.toStdString(), value))
        throw EConversionError(QStringLiteral("'%1' is not a valid ISO 8601 date and time").arg(text));
    return value;
}

double NowAsDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    // Day count taken through Julian day numbers; the local date and time are used as they are,
    // with no move to UTC.
    const int64_t day = now.date().toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    return fromDayAndTime(day, now.time().msecsSinceStartOfDay());
}
