#pragma once

#include <ostream>
#include <string>

class Registry;

enum class ExportFormat { Csv, Jsonl };

// Writes every stored case (those stored on or after `since`, when given) for
// analysis elsewhere. CSV: a header of the case record's member names in
// their order, then one row per case, UTF-8, RFC 4180 quoting and line ends,
// values as stored (flags as true/false). JSON lines: each stored record as it is.
// Returns the number of cases written.
long ExportCases(Registry& registry, std::ostream& out, ExportFormat format, const std::string& since);

// One CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& value);
