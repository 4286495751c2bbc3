#pragma once

#include <QString>
#include <memory>

#include "covid19.h"
#include "covid19_sistema.h"
#include "errors.h"

// JSON forms of the three records. Writing: every field in declaration order,
// no blanks between tokens, the text escaped to plain ASCII. Reading: members
// matched to fields without regard to case, unknown members skipped.
// Reading raises EConversionError when the text is not a JSON object.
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
