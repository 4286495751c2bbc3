#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "database.h"

class Registry;

// Counts from 1 to this never leave the server: too few to hide a patient.
constexpr int64_t kSmallestShownCount = 5;

// Which cells of one group to hide. `cells` partition `total` (or, for a row of
// outcomes, each is a part of it). A cell from 1 to 4 is hidden; so is the
// total when it is from 1 to 4. When the total is shown and exactly one cell
// is hidden, the next-smallest non-zero cell is hidden too, so that the hidden
// one cannot be had as the total minus the rest; when there is no such cell,
// the total is hidden instead. The last element of the answer is the total's.
std::vector<bool> CellsToHide(const std::vector<int64_t>& cells, int64_t total);

// What the panel is asked for. `diagnosis`: "" for all, "em", "nmo" or "outro";
// `from`/`to`: the period of symptom start as yyyy-mm-dd, "" for open.
struct PanelFilter {
    std::string diagnosis;
    std::string from, to;
};

// The filter of the request's values, or nothing when one is not of its form.
std::optional<PanelFilter> MakePanelFilter(const std::string& diagnosis, const std::string& from,
                                           const std::string& to);

// The panel's tables, counted in the database and with every small count
// hidden (null): {"tabelas": [{"id", "titulo", "rotulo", "colunas": [...],
// "linhas": [{"rotulo", "valores": [n|null], "percentuais": [p|null]}],
// "total": n|null}]}. Percentages are of the row's first column (outcomes) or
// of the table's total (distributions); none for a hidden cell or total.
nlohmann::json PanelSummaries(Registry& registry, const PanelFilter& filter);

// The panel counts a narrow table of each case's facts (diagnosis, symptom
// start, state, sex, age band, drugs, outcomes) instead of parsing every
// record's JSON on each request. Creates it and fills in the cases it lacks.
void PreparePanelFacts(Database& db);

// Brings the facts of cases firstId..lastId up to date with their records,
// inside the caller's write transaction.
void RefreshPanelFacts(Connection& c, DbEngine engine, int64_t firstId, int64_t lastId);
