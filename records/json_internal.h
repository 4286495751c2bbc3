#pragma once

#include <string_view>

// Building blocks shared by the JSON writer and reader.
namespace vkjson {

// Length of "yyyy-mm-ddThh:nn:ss.zzzZ".
constexpr int kIso8601Length = 24;

// Writes the date-time value (days since 1899-12-30) as UTC text, unchanged.
// Values outside the years 1 to 9999, infinities and NaN are written as day 0.
void FormatIso8601(double value, char* out);

// Reads an ISO 8601 date-time; an offset moves the value to UTC, a value with
// Z or without a zone is kept as it reads. Returns false when unreadable.
bool ParseIso8601(std::string_view text, double& value);

}  // namespace vkjson
