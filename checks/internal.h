#pragma once

// Pieces of the checks that depend on the machine or on the current year,
// taking those as arguments so that tests can give them.

#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace checks_internal {

// ---- dates ----

// Reads "date", "date time" or "time" (blanks allowed before, between and
// after). Date: day/month/year with "/", whatever the desktop's language; one or
// two digits for day and month, two or four for the year. A two-digit year
// falls in the 100 years from referenceYear - 80 to referenceYear + 19.
// Time: h:mm or h:mm:ss (one or two digits each). A time alone gives the date
// 1899-12-30, day zero of the serial dates the record's dates come from.
bool ParseDateTime(const QString& text, int referenceYear, QDate& date, QTime& time);

// Reads a date alone, as ParseDateTime reads its date part (blanks around allowed).
bool ParseDate(const QString& text, int referenceYear, QDate& date);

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

}  // namespace checks_internal
