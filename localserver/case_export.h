#pragma once

#include <ostream>
#include <string>

class Registry;

enum class ExportFormat { Csv, Jsonl };

// Whole: every member as stored. Deidentified: no direct identifier (see
// DeidentifiedMembers): the CPF and the CRM as pseudonyms, the age instead of
// the birth date, names, contacts, the city and free texts left out.
enum class ExportFields { Whole, Deidentified };

// Writes every stored case (those stored on or after `since`, when given) for
// analysis elsewhere. CSV: a header of the member names in their order, then one
// row per case, UTF-8, RFC 4180 quoting and line ends, values as stored (flags as
// true/false), a text that a spreadsheet would take for a formula behind an
// apostrophe. JSON lines: each stored record as it is, or its de-identified form.
// Returns the number of cases written.
long ExportCases(Registry& registry, std::ostream& out, ExportFormat format, const std::string& since,
                 ExportFields fields = ExportFields::Whole);

// The same into a new file at `path`, created readable by its owner alone; an
// existing file (or link) is never replaced. On any failure the partial file is
// removed and std::runtime_error raised with a message for the operator.
long ExportCasesToFile(Registry& registry, const std::string& path, ExportFormat format, const std::string& since,
                       ExportFields fields = ExportFields::Whole);

// One CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& value);

// One CSV field of text: a value starting with =, +, -, @, a tab or a carriage
// return gets a leading apostrophe, so a spreadsheet shows it instead of running it.
std::string CsvTextField(const std::string& value);
