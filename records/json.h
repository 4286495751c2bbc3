#pragma once

#include <QString>
#include <memory>

#include "covid19.h"
#include "covid19_sistema.h"
#include "errors.h"

// JSON forms of the three records. Writing: every field in declaration order,
// no blanks between tokens, the text escaped to plain ASCII. Reading: members
// matched to fields without regard to (ASCII) case, in the order they stand, a
// later duplicate winning; unknown members skipped with whatever they hold.
// Reading raises EConversionError when the text is not a JSON object (also for
// numbers beyond the range of a double, which the parser refuses).
//
// Values on reading: a string goes into a text unchanged, into the integer as
// its decimal value (0 when it is not one or exceeds 32 bits), into the
// date-time as ISO 8601 (0 when unreadable). A number goes into a text as its
// text as written, into the integer when it is a whole number within 32 bits
// (else 0). true/false go into flags. null, and a value of the wrong kind
// (an object, an array, a string for a flag, ...), give the field its empty value.
QString ObjectToJsonString(const TCovid19& record);
QString ObjectToJsonString(const TCovid19Sistema& record);
QString ObjectToJsonString(const TCovid19Json& record);

template <class T>
std::unique_ptr<T> JsonToObject(const QString& json);
template <>
std::unique_ptr<TCovid19> JsonToObject<TCovid19>(const QString& json);
template <>
std::unique_ptr<TCovid19Sistema> JsonToObject<TCovid19Sistema>(const QString& json);

// Date-times: days since 1899-12-30, time of day as the fraction.
// Written as yyyy-mm-ddThh:nn:ss.zzzZ, the value unchanged (declared UTC).
QString DateTimeToIso8601(double value);
// Reads ISO 8601; an offset moves the value to UTC. Raises EConversionError when unreadable.
double Iso8601ToDateTime(const QString& text);
// The current local date and time as a date-time value.
double NowAsDateTime();
