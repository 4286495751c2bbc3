#pragma once

// Pieces of the helpers that depend on the machine or on the regional settings,
// taking those as arguments so that tests can give them.

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace helpers_internal {

// ---- dates ----

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

struct DateSettings {
    DateOrder order = DateOrder::DayMonthYear;
    QChar separator = QLatin1Char('/');
};

// The Brazilian settings: dd/MM/yyyy.
DateSettings BrazilianDateSettings();

// The short-date format of a locale; the Brazilian one for the C/POSIX locale
// and for a format that has no numeric day, month and year.
QString ShortDateFormatFor(const QLocale& locale);

// Order and separator of a short-date format such as "dd/MM/yyyy" or "M/d/yy";
// false when the format has no numeric day, month and year with a separator.
bool DateSettingsFromFormat(const QString& format, DateSettings& settings);

// Reads "date", "date time" or "time" (blanks allowed before, between and
// after). Date: the three numbers in the settings' order, with its separator;
// one or two digits for day and month, two or four for the year. A two-digit
// year falls in the 100 years from referenceYear - 80 to referenceYear + 19.
// Time: h:mm or h:mm:ss (one or two digits each). A time alone gives the date
// 1899-12-30, day zero of the serial dates the record's dates come from.
bool ParseDateTime(const QString& text, const DateSettings& settings, int referenceYear,
                   QDate& date, QTime& time);

// ---- host identity ----

using Ipv4 = std::array<unsigned char, 4>;
// Same contract as gethostname: 0 on success, the name NUL-terminated in buf.
using HostNameSource = std::function<int(char* buf, std::size_t size)>;
// The IPv4 addresses a name resolves to, in the order listed; false on failure.
using Resolver = std::function<bool(const char* host, std::vector<Ipv4>& addresses)>;

int SystemHostName(char* buf, std::size_t size);
bool SystemResolveIPv4(const char* host, std::vector<Ipv4>& addresses);

// The host name (through a 64-byte buffer) resolved: the last address, dotted
// decimal; empty on any failure.
QString LocalIPFrom(const HostNameSource& hostName, const Resolver& resolve);
// The host name when it has at most 15 characters; empty otherwise or on failure.
QString ComputerNameFrom(const HostNameSource& hostName);

}  // namespace helpers_internal
