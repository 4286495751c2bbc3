/*
 * Splits CSV text into rows of fields in one pass, with one flag for being inside quotes. Outside
 * quotes a comma starts a field and only a CRLF pair ends a row, so a lone CR or LF stays in the
 * field.
 */
#pragma once

#include <string>
#include <vector>

// RFC 4180 rows: quoted fields may hold commas, doubled quotes and line ends.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // Starts with one row holding one empty field, so every character has a field to land in.
    // Empty text leaves just that row, which is then dropped, giving no rows.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            ++i;
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();  // after the last line end
    return rows;
}
