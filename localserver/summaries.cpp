/*
 * Turns the case records into the panel's counts. PreparePanelFacts and RefreshPanelFacts copy
 * facts out of each record's JSON into painel_caso: diagnosis, symptom-start day, state, sex, age
 * band, drug bitmask and outcome flags. They use one SQL text that Sql builds for SQLite or
 * PostgreSQL. PanelSummaries groups painel_caso under the filter MakePanelFilter checked, folds
 * the groups into Table values and passes them to distribution or outcomes. Each group goes
 * through CellsToHide, so small counts come out as null. painel_caso has to exist and be filled
 * before PanelSummaries queries it.
 */
#include "summaries.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "registry.h"

// Example: cells {3, 10, 20} with total 33. Only the 3 is small and the total is shown, so the 10,
// the smallest other non-zero cell, is hidden too, and the answer is {true, true, false, false}. A
// zero cell is never hidden, since small needs at least 1.
std::vector<bool> CellsToHide(const std::vector<int64_t>& cells, int64_t total) {
    auto small = [](int64_t n) { return n >= 1 && n < kSmallestShownCount; };
    std::vector<bool> hide(cells.size() + 1, false);
    size_t hidden = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (small(cells[i])) hide[i] = true, ++hidden;
    hide.back() = small(total);
    if (hide.back() || hidden != 1) return hide;
    // One hidden cell beside a shown total could be worked out from the others.
    std::optional<size_t> next;
    // Picks the smallest shown non-zero cell. With cells {3} and total 10 there is none, so the
    // total is hidden instead.
    for (size_t i = 0; i < cells.size(); ++i)
        if (!hide[i] && cells[i] > 0 && (!next || cells[i] < cells[*next])) next = i;
    if (next)
        hide[*next] = true;
    else
        hide.back() = true;
    return hide;
}

namespace {

// The length test holds the text to exactly ten characters before QDate checks that it is a real
// date.
bool isIsoDay(const std::string& s) {
    return s.size() == 10 && QDate::fromString(QString::fromStdString(s), Qt::ISODate).isValid();
}

}  // namespace

// Lets through only the four diagnosis values the facts table stores ('' meaning all) and days
// that are empty or real yyyy-mm-dd dates, so PanelSummaries can compare them as text with inicio.
std::optional<PanelFilter> MakePanelFilter(const std::string& diagnosis, const std::string& from,
                                           const std::string& to) {
    if (diagnosis != "" && diagnosis != "em" && diagnosis != "nmo" && diagnosis != "outro") return std::nullopt;
    for (const std::string* day : {&from, &to})
        if (!day->empty() && !isIsoDay(*day)) return std::nullopt;
    return PanelFilter{diagnosis, from, to};
}

namespace {

// member is the JSON member of the drug's checkbox and label its row in the outcomes table; a
// drug's index in kDrugs is its bit in dmd.
struct Drug {
    const char* member;
    const char* label;
};

// The drugs in the order the questionnaire shows them.
constexpr std::array<Drug, 18> kDrugs{{
    {"usava_dmd_acet_glat", "Acetato de glatiramer"},
    {"usava_dmd_fingol", "Fingolimode"},
    {"usava_dmd_predn", "Prednisona"},
    {"usava_dmd_alemt", "Alemtuzumabe"},
    {"usava_dmd_metilp", "Metilprednisolona"},
    {"usava_dmd_terif", "Teriflunomida"},
    {"usava_dmd_azatioprina", "Azatioprina"},
    {"usava_dmd_micof_mof", "Micofenolato mofetila"},
    {"usava_dmd_tecf", "Tecfidera"},
    {"usava_dmd_beta_im", "Betainterferonas IM"},
    {"usava_dmd_nataliz", "Natalizumabe"},
    {"usava_dmd_ritux", "Rituximabe"},
    {"usava_dmd_beta_sc", "Betainterferonas SC"},
    {"usava_dmd_plasm", "Plasmaférese"},
    {"usava_dmd_vitamina_d", "Vitamina D em dose alta"},
    {"usava_dmd_imunog", "Imunoglobulina"},
    {"usava_dmd_ocrevus", "OCREVUS"},
    {"usava_dmd_outros", "Outros"},
}};

// JSON members of the outcome flags, in the order of the domic, hosp, uti and obito columns.
constexpr std::array<const char*, 4> kOutcomes{"est_grip_trat_domic", "est_grip_trat_hosp", "est_grip_trat_hosp_uti",
                                               "est_grip_obito"};

// SQL written once for both engines, the JSON access being the one difference.
struct Sql {
    DbEngine engine;

    // On PostgreSQL the stored text is cast to jsonb once per row as j, which text and flag read;
    // on SQLite json_extract reads registro directly.
    std::string source() const {
        return engine == DbEngine::Sqlite ? "cadastro" : "(SELECT id, registro::jsonb AS j FROM cadastro) AS c";
    }
    // The member name is pasted into the SQL text, so it has to be one of this file's fixed names.
    std::string text(const std::string& member) const {
        return engine == DbEngine::Sqlite ? "json_extract(registro, '$." + member + "')" : "(j->>'" + member + "')";
    }
    // 1 only when the member holds JSON true; a missing member or any other value gives 0.
    std::string flag(const std::string& member) const {
        return engine == DbEngine::Sqlite
                   ? "(CASE WHEN json_extract(registro, '$." + member + "') = 1 THEN 1 ELSE 0 END)"
                   : "(CASE WHEN j->'" + member + "' = 'true'::jsonb THEN 1 ELSE 0 END)";
    }
    // A day/month/year text as yyyy-mm-dd; NULL when it has another form.
    std::string isoDay(const std::string& member) const {
        // Example: 05/03/2021 matches the pattern and is rearranged to 2021-03-05. The CASE has no
        // ELSE, so any other form, or a missing member, gives NULL.
        const std::string t = text(member);
        const std::string form = engine == DbEngine::Sqlite ? t + " GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]'"
                                                            : t + " ~ '^[0-9]{2}/[0-9]{2}/[0-9]{4}$'";
        return "(CASE WHEN " + form + " THEN substr(" + t + ", 7, 4) || '-' || substr(" + t + ", 4, 2) || '-' || substr(" +
               t + ", 1, 2) END)";
    }
    // Only the two exact names become em and nmo. Any other text, and a missing diagnosis, falls
    // to outro, since a comparison with NULL is not true.
    std::string diagnosis() const {
        const std::string d = text("diagnostico");
        return "(CASE WHEN " + d + " = 'Esclerose Múltipla' THEN 'em' WHEN " + d +
               " = 'Espectro das desordens da neuromielite óptica' THEN 'nmo' ELSE 'outro' END)";
    }
    // Whole years from birth to the start of symptoms, from two yyyy-mm-dd texts.
    static std::string age(const std::string& birth, const std::string& start) {
        // Example: birth 1990-06-15 and start 2021-03-05 give 2021 − 1990 = 31. Since 03-05 sorts
        // before 06-15, the birthday had not come yet, so the age is 30. A NULL day gives a NULL
        // age.
        return "(CAST(substr(" + start + ", 1, 4) AS INTEGER) - CAST(substr(" + birth +
               ", 1, 4) AS INTEGER) - (CASE WHEN substr(" + start + ", 6, 5) < substr(" + birth +
               ", 6, 5) THEN 1 ELSE 0 END))";
    }
    // Each case's facts for the panel, from its stored record.
    std::string facts() const {
        std::string dmd;
        // Drug k adds 2^k when marked, so dmd is a bitmask: glatiramer and prednisona marked give
        // 1 + 4 = 5.
        for (size_t k = 0; k < kDrugs.size(); ++k)
            dmd += (dmd.empty() ? "" : " + ") + flag(kDrugs[k].member) + " * " + std::to_string(int64_t{1} << k);
        // Cases without a valid birth or symptom-start day go to band z; the other letters sort in
        // age order.
        const std::string band = "(CASE WHEN inicio IS NULL OR nasc IS NULL THEN 'z' WHEN idade < 18 THEN 'a' "
                                 "WHEN idade < 30 THEN 'b' WHEN idade < 40 THEN 'c' WHEN idade < 50 THEN 'd' "
                                 "WHEN idade < 60 THEN 'e' ELSE 'f' END)";
        // Three nested selects. The innermost pulls each fact from the record, the middle one adds
        // idade from the two days, and the outer one turns idade into the band. Columns come out
        // in the order upsertFacts inserts them. uf and sexo fall back to '' because their facts
        // columns are NOT NULL.
        return "SELECT id, diag, inicio, uf, sexo, " + band +
               ", dmd, domic, hosp, uti, obito FROM (SELECT *, " + age("nasc", "inicio") +
               " AS idade FROM (SELECT id, " + diagnosis() + " AS diag, " + isoDay("data_ini_sint_grip") +
               " AS inicio, " + isoDay("nascimento") + " AS nasc, COALESCE(" + text("paciente_uf_moradia") +
               ", '') AS uf, COALESCE(" + text("sexo_genero") + ", '') AS sexo, " + dmd + " AS dmd, " +
               flag(kOutcomes[0]) + " AS domic, " + flag(kOutcomes[1]) + " AS hosp, " + flag(kOutcomes[2]) +
               " AS uti, " + flag(kOutcomes[3]) + " AS obito FROM " + source() + ") AS e) AS a";
    }
};

// One table before suppression: each row's values line up with columns.
struct Table {
    std::string id, title, rowLabel;
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, std::vector<int64_t>>> rows;
};

// A hidden count goes out as JSON null.
nlohmann::json optionalCount(int64_t n, bool hidden) { return hidden ? nlohmann::json() : nlohmann::json(n); }

// One decimal: 3 of 7 is 1000 × 3 / 7 = 428.57, rounded to 429, then 42.9. Null when there is
// nothing to divide by.
nlohmann::json percent(int64_t n, int64_t of) {
    if (of <= 0) return nullptr;
    return std::round(1000.0 * static_cast<double>(n) / static_cast<double>(of)) / 10.0;
}

// A distribution: one count per row, the rows partitioning the table's total.
nlohmann::json distribution(const Table& t) {
    std::vector<int64_t> cells;
    // Only each row's first value is read, and the total is their sum.
    for (const auto& [label, values] : t.rows) cells.push_back(values.at(0));
    int64_t total = 0;
    for (int64_t n : cells) total += n;
    const auto hide = CellsToHide(cells, total);
    const bool totalHidden = hide.back();
    nlohmann::json rows = nlohmann::json::array();
    // A percentage of a shown total would give a hidden count back, so it is null whenever the
    // cell or the total is hidden.
    for (size_t i = 0; i < cells.size(); ++i)
        rows.push_back({{"rotulo", t.rows[i].first},
                        {"valores", {optionalCount(cells[i], hide[i])}},
                        {"percentuais", {hide[i] || totalHidden ? nlohmann::json() : percent(cells[i], total)}}});
    return {{"id", t.id},         {"titulo", t.title}, {"rotulo", t.rowLabel},
            {"colunas", t.columns}, {"linhas", rows},   {"total", optionalCount(total, totalHidden)}};
}

// Rows of outcomes: the first column counts the row's cases, the others are
// parts of it. Home and hospital treatment split the cases between them, so
// they are suppressed as a pair against the row's count; intensive care and
// death lie inside hospital treatment and are hidden on their own.
nlohmann::json outcomes(const Table& t) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& [label, values] : t.rows) {
        const int64_t cases = values.at(0);
        // Home and hospital go to CellsToHide together, against the row's cases. The cases' flag
        // is then taken off the end, so hide[0] and hide[1] are home and hospital.
        auto hide = CellsToHide({values.at(1), values.at(2)}, cases);
        const bool casesHidden = hide.back();
        hide.pop_back();
        // Intensive care and death each go alone with a zero total, so only their own size counts:
        // a value from 1 to 4 is hidden. They land at hide[2] and hide[3].
        for (size_t i = 3; i < values.size(); ++i) hide.push_back(CellsToHide({values[i]}, 0).front());
        nlohmann::json counts = {optionalCount(cases, casesHidden)};
        // The cases column is 100.0 of itself; null when the row is empty or its count is hidden.
        nlohmann::json percents = {casesHidden ? nlohmann::json() : percent(cases, cases)};
        for (size_t i = 1; i < values.size(); ++i) {
            // values[i] lines up with hide[i - 1], since hide has no entry for the cases column.
            counts.push_back(optionalCount(values[i], hide[i - 1]));
            percents.push_back(hide[i - 1] || casesHidden ? nlohmann::json() : percent(values[i], cases));
        }
        rows.push_back({{"rotulo", label}, {"valores", counts}, {"percentuais", percents}});
    }
    // Drug rows overlap, so the table has no total.
    return {{"id", t.id}, {"titulo", t.title}, {"rotulo", t.rowLabel}, {"colunas", t.columns},
            {"linhas", rows}, {"total", nullptr}};
}

// Counts and flags come back as text, and an empty text counts as 0.
int64_t number(const std::string& s) { return s.empty() ? 0 : std::stoll(s); }

// The Monday of the week of a yyyy-mm-dd day.
std::string weekOf(const std::string& day) {
    QDate d = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    // A NULL or malformed day gives an empty text, which the caller files as unknown.
    if (!d.isValid()) return {};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so 2021-03-07, a Sunday, moves back 6 days
    // to 2021-03-01.
    return d.addDays(1 - d.dayOfWeek()).toString(Qt::ISODate).toStdString();
}

}  // namespace

// All the queries run on one leased connection with the same three parameters, and an empty
// parameter switches its test off. A case with a NULL inicio drops out once either end of the
// period is set.
nlohmann::json PanelSummaries(Registry& registry, const PanelFilter& filter) {
    const std::vector<DbValue> params{filter.diagnosis, filter.from, filter.to};
    auto lease = registry.database().acquire();
    Connection& c = *lease;
    const std::string unknown = "Não informado";
    const std::string where =
        " FROM painel_caso WHERE (?1 = '' OR diagnostico = ?1) AND (?2 = '' OR inicio >= ?2) AND (?3 = '' OR inicio <= ?3)";

    // The three diagnoses start at 0, so their rows always appear.
    std::map<std::string, int64_t> byDiagnosis{{"em", 0}, {"nmo", 0}, {"outro", 0}}, bySex, byBand;
    for (const auto& r : c.query("SELECT diagnostico, sexo, faixa, COUNT(*)" + where + " GROUP BY diagnostico, sexo, faixa",
                                 params)) {
        // One grouped query feeds three tables: each group's count is added to its diagnosis, its
        // sex and its band.
        const int64_t n = number(r.at(3));
        byDiagnosis[r.at(0)] += n;
        bySex[r.at(1).empty() ? unknown : r.at(1)] += n;
        byBand[r.at(2)] += n;
    }
    std::map<std::string, int64_t> byState;
    for (const auto& r : c.query("SELECT uf, COUNT(*)" + where + " GROUP BY uf", params))
        byState[r.at(0).empty() ? unknown : r.at(0)] += number(r.at(1));
    std::map<std::string, int64_t> byWeek;
    // Grouped by day in SQL; the days are folded into weeks here.
    for (const auto& r : c.query("SELECT inicio, COUNT(*)" + where + " GROUP BY inicio", params)) {
        const std::string week = weekOf(r.at(0));
        byWeek[week.empty() ? "~" : week] += number(r.at(1));  // "~" sorts the unknown last
    }

    // Outcomes by the combination of drugs: few combinations occur, each
    // counted once; every drug's row is summed from them.
    std::vector<std::vector<int64_t>> drugRows(kDrugs.size() + 2, std::vector<int64_t>(kOutcomes.size() + 1, 0));
    // drugRows[0] takes every case, drugRows[1..18] one drug each, and the last row the cases with
    // no drug marked. Each row holds the case count and then the four outcome counts.
    for (const auto& r : c.query("SELECT dmd, domic, hosp, uti, obito, COUNT(*)" + where +
                                     " GROUP BY dmd, domic, hosp, uti, obito",
                                 params)) {
        const int64_t drugs = number(r.at(0)), n = number(r.at(5));
        auto add = [&](std::vector<int64_t>& row) {
            row[0] += n;
            // An outcome flag is 0 or 1, so flag × n adds the group's cases that had that outcome.
            for (size_t o = 0; o < kOutcomes.size(); ++o) row[o + 1] += number(r.at(o + 1)) * n;
        };
        add(drugRows[0]);
        // A case with several drugs is added to each of their rows: dmd 6 adds to both the
        // fingolimode and the prednisona rows.
        for (size_t d = 0; d < kDrugs.size(); ++d)
            if (drugs & (int64_t{1} << d)) add(drugRows[d + 1]);
        if (!drugs) add(drugRows.back());
    }

    nlohmann::json tables = nlohmann::json::array();
    {
        Table t{"diagnostico", "Casos por diagnóstico", "Diagnóstico", {"Casos"}, {}};
        t.rows = {{"EM", {byDiagnosis["em"]}}, {"NMO", {byDiagnosis["nmo"]}}, {"Outro", {byDiagnosis["outro"]}}};
        tables.push_back(distribution(t));
    }
    {
        Table t{"semana", "Casos por semana de início dos sintomas", "Semana (segunda-feira)", {"Casos"}, {}};
        // ISO day texts sort by date, so the rows run oldest first; each label is rewritten as
        // dd/MM/yyyy.
        for (const auto& [week, n] : byWeek) {
            QString label = week == "~" ? QString::fromStdString(unknown)
                                        : QDate::fromString(QString::fromStdString(week), Qt::ISODate)
                                              .toString(QStringLiteral("dd/MM/yyyy"));
            t.rows.push_back({label.toStdString(), {n}});
        }
        tables.push_back(distribution(t));
    }
    {
        Table t{"uf", "Casos por estado", "UF", {"Casos"}, {}};
        // States come in map order, and the unknown row is moved to the end because its text would
        // otherwise sort among the state codes.
        for (const auto& [uf, n] : byState)
            if (uf != unknown) t.rows.push_back({uf, {n}});
        if (byState.count(unknown)) t.rows.push_back({unknown, {byState[unknown]}});
        tables.push_back(distribution(t));
    }
    {
        Table t{"sexo", "Casos por sexo", "Sexo", {"Casos"}, {}};
        for (const auto& [sex, n] : bySex)
            if (sex != unknown) t.rows.push_back({sex, {n}});
        if (bySex.count(unknown)) t.rows.push_back({unknown, {bySex[unknown]}});
        tables.push_back(distribution(t));
    }
    {
        Table t{"faixa_etaria", "Casos por faixa etária no início dos sintomas", "Faixa etária", {"Casos"}, {}};
        const std::array<std::pair<const char*, const char*>, 7> bands{
            {{"a", "Menos de 18 anos"}, {"b", "18 a 29 anos"}, {"c", "30 a 39 anos"}, {"d", "40 a 49 anos"},
             {"e", "50 a 59 anos"}, {"f", "60 anos ou mais"}, {"z", "Não informada"}}};
        // byBand[key] makes an absent band 0, so all seven rows always show, in age order.
        for (const auto& [key, label] : bands) t.rows.push_back({label, {byBand[key]}});
        tables.push_back(distribution(t));
    }
    {
        Table t{"desfechos", "Desfechos por DMD", "DMD",
                {"Casos", "Tratamento domiciliar", "Tratamento hospitalar", "UTI", "Óbito"}, {}};
        t.rows.push_back({"Todos os casos", drugRows[0]});
        for (size_t d = 0; d < kDrugs.size(); ++d) t.rows.push_back({kDrugs[d].label, drugRows[d + 1]});
        t.rows.push_back({"Nenhuma DMD marcada", drugRows.back()});
        // Drug rows overlap, so they go through outcomes rather than distribution.
        tables.push_back(outcomes(t));
    }
    // The checked filter is echoed back with the tables.
    return {{"filtro", {{"diagnostico", filter.diagnosis}, {"de", filter.from}, {"ate", filter.to}}},
            {"tabelas", tables}};
}

namespace {

// One row per case, keyed by the record's id; inicio is NULL when the symptom-start day is
// unknown.
const char* const kFactsSchema = R"sql(
CREATE TABLE IF NOT EXISTS painel_caso (
    id          BIGINT NOT NULL PRIMARY KEY,
    diagnostico TEXT NOT NULL,
    inicio      TEXT,
    uf          TEXT NOT NULL,
    sexo        TEXT NOT NULL,
    faixa       TEXT NOT NULL,
    dmd         BIGINT NOT NULL,
    domic       INTEGER NOT NULL,
    hosp        INTEGER NOT NULL,
    uti         INTEGER NOT NULL,
    obito       INTEGER NOT NULL
);
-- One covering index per summary: each is counted from its index alone, in group order.
CREATE INDEX IF NOT EXISTS painel_caso_pessoas ON painel_caso (diagnostico, sexo, faixa, inicio);
CREATE INDEX IF NOT EXISTS painel_caso_uf ON painel_caso (uf, diagnostico, inicio);
CREATE INDEX IF NOT EXISTS painel_caso_inicio ON painel_caso (inicio, diagnostico);
CREATE INDEX IF NOT EXISTS painel_caso_desfechos ON painel_caso (dmd, domic, hosp, uti, obito, diagnostico, inicio);
)sql";

// The WHERE is always present, which SQLite needs to parse ON CONFLICT after an INSERT … SELECT. A
// case already in painel_caso has every fact replaced by the freshly extracted ones.
std::string upsertFacts(DbEngine engine, const std::string& where) {
    return "INSERT INTO painel_caso (id, diagnostico, inicio, uf, sexo, faixa, dmd, domic, hosp, uti, obito) " +
           Sql{engine}.facts() + " WHERE " + where +
           " ON CONFLICT (id) DO UPDATE SET diagnostico = excluded.diagnostico, inicio = excluded.inicio, "
           "uf = excluded.uf, sexo = excluded.sexo, faixa = excluded.faixa, dmd = excluded.dmd, "
           "domic = excluded.domic, hosp = excluded.hosp, uti = excluded.uti, obito = excluded.obito";
}

}  // namespace

// Only cases missing from painel_caso are added, in one write transaction; rows already there are
// left as they are.
void PreparePanelFacts(Database& db) {
    db.applySchema(kFactsSchema);
    auto c = db.acquire();
    WriteTransaction t(*c);
    c->query(upsertFacts(db.engine(), "id NOT IN (SELECT id FROM painel_caso)"));
    t.commit();
}

// Upserts the facts of the records with ids from firstId to lastId, both ends included. It runs on
// the caller's connection, so it commits or rolls back with the caller's write.
void RefreshPanelFacts(Connection& c, DbEngine engine, int64_t firstId, int64_t lastId) {
    c.query(upsertFacts(engine, "id >= ?1 AND id <= ?2"), {firstId, lastId});
}
