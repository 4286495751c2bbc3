// What the operator takes out of a running registry: exports and copies.
#include <QDeadlineTimer>
#include <nlohmann/json.hpp>
#include <thread>

#include "localserver/case_export.h"
#include "csv_rows.h"
#include "server_fixture.h"

namespace {

// The case record's member names in the order the program writes them.
std::vector<std::string> memberOrder() {
    // ordered_json keeps members in the order they were written. Serializing a default record
    // therefore gives the exact header the CSV export must begin with.
    std::vector<std::string> names;
    const auto record = nlohmann::ordered_json::parse(ObjectToJsonString(TCovid19{}).toStdString());
    for (auto it = record.begin(); it != record.end(); ++it) names.push_back(it.key());
    return names;
}

class ExportTest : public LocalServerTest {
protected:
    // Changes the database behind the server's back.
    void execute(const std::string& sql) {
        if (onPostgres()) {
            // On PostgreSQL dbPath is a connection string. A nontransaction makes each statement
            // take effect at once.
            pqxx::connection c(m_options.dbPath);
            pqxx::nontransaction(c).exec(sql);
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_options.dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Opens its own Registry on the database and captures ExportCases in a string. An empty since
    // exports every case.
    std::string exported(ExportFormat format, const std::string& since = {}) {
        Registry registry(m_options.dbPath);
        std::ostringstream out;
        ExportCases(registry, out, format, since);
        return out.str();
    }
};

}  // namespace

TEST_F(ExportTest, WritesEveryCaseAsCsvRowsAndJsonLines) {
    TCovid19 first = patient(QStringLiteral("111.444.777-35"));
    // The comment holds a comma, quotes and a CRLF, so the CSV must quote the field and double its
    // quotes to keep one row per case.
    first.SetMedic_conc_coment(QStringLiteral("vírgula, \"aspas\"\r\nlinha nova"));
    TCovid19 second = patient(QStringLiteral("529.982.247-25"));
    // The second case differs in medico_sus, so both boolean spellings are checked.
    second.SetMedicoSus(false);
    auto c = client();
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(first), "application/json")->status, 201);
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(second), "application/json")->status, 201);

    const std::string csv = exported(ExportFormat::Csv);
    const auto rows = parseCsv(csv);
    const auto names = memberOrder();
    // Three rows means the header plus the two cases. parseCsv drops the empty row after the final
    // CRLF.
    ASSERT_EQ(rows.size(), 3u) << csv;
    EXPECT_EQ(rows[0], names);
    for (size_t r = 1; r < rows.size(); ++r) ASSERT_EQ(rows[r].size(), names.size()) << "row " << r;
    // Finds a column by its member name in the header order.
    auto cell = [&](size_t row, const std::string& member) {
        return rows[row][std::find(names.begin(), names.end(), member) - names.begin()];
    };
    EXPECT_EQ(cell(1, "id"), "1");
    EXPECT_EQ(cell(1, "medic_conc_coment"), "vírgula, \"aspas\"\r\nlinha nova");
    EXPECT_EQ(cell(1, "paciente"), "João da Conceição");
    EXPECT_EQ(cell(1, "nascimento"), "01/02/1980");
    EXPECT_EQ(cell(1, "data_ultima_alteracao"), "2024-03-05T10:20:30.250Z");
    EXPECT_EQ(cell(1, "medico_sus"), "true");
    EXPECT_EQ(cell(2, "id"), "2");
    EXPECT_EQ(cell(2, "medico_sus"), "false");
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");

    // JSON lines: each line the record the server answers for that patient.
    std::istringstream lines(exported(ExportFormat::Jsonl));
    std::string line;
    std::vector<std::string> cpfs;
    // Each JSON line must equal the record the server returns for that CPF, wrapped as
    // {"result":[[...]]}. Lines follow storage order.
    while (std::getline(lines, line)) {
        auto rec = JsonToObject<TCovid19>(QString::fromStdString(line));
        auto res = c->Get((kResource + "Cadastro/" + rec->GetPacienteCpf().toStdString()).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "{\"result\":[[" + line + "]]}");
        cpfs.push_back(rec->GetPacienteCpf().toStdString());
    }
    EXPECT_EQ(cpfs, (std::vector<std::string>{"111.444.777-35", "529.982.247-25"}));
}

TEST_F(ExportTest, SinceKeepsOnlyCasesStoredFromThatDay) {
    auto c = client();
    for (const char* cpf : {"111.444.777-35", "529.982.247-25", "390.533.447-05"})
        ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(patient(QString::fromUtf8(cpf))), "application/json")
                      ->status,
                  201);
    // Puts case 1 one millisecond before midnight of 2021-07-01 and case 2 exactly at it. Case 3
    // keeps the time it was stored.
    execute("UPDATE cadastro SET alterado_em = '2021-06-30T23:59:59.999Z' WHERE id = 1");
    execute("UPDATE cadastro SET alterado_em = '2021-07-01T00:00:00.000Z' WHERE id = 2");
    struct Row {
        const char* since;
        size_t cases;
    };
    // The +1 is the header row, which an export with no cases still writes. "2021-07-01" keeps
    // cases 2 and 3, "2021-07-02" keeps case 3 only, and 2999 keeps none.
    for (const Row& row : {Row{"", 3}, Row{"2021-07-01", 2}, Row{"2021-07-02", 1}, Row{"2999-01-01", 0}}) {
        SCOPED_TRACE(row.since);
        EXPECT_EQ(parseCsv(exported(ExportFormat::Csv, row.since)).size(), row.cases + 1);
    }
}

TEST_F(ExportTest, CopiesTheDatabaseWhileTheServerWrites) {
    // On PostgreSQL this check is skipped.
    if (onPostgres()) GTEST_SKIP() << "a PostgreSQL database is copied with its own tools";
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            auto w = client();
            // Each writer stops on the flag or after 2000 requests, whichever comes first.
            for (int i = 0; !stop && i < 2000; ++i) {
                auto res = w->Put((kResource + "Cadastro").c_str(),
                                  json(patient(QStringLiteral("%1.%2").arg(t).arg(i))), "application/json");
                if (res && res->status == 201) ++stored;
            }
        });
    }
    // Copy once writes are flowing; bounded so a stuck writer cannot hang the test.
    QDeadlineTimer deadline(30000);
    while (stored < 20 && !deadline.hasExpired()) std::this_thread::yield();
    // Read before the copy starts, so every case counted here was acknowledged before the copy
    // began.
    const int before = stored;
    const std::string copy = m_dir.filePath("copia.sqlite").toStdString();
    BackupSqlite(m_options.dbPath, copy);
    stop = true;
    for (auto& w : writers) w.join();

    EXPECT_EQ(SqliteIntegrityCheck(copy), "ok");
    sqlite3* db = nullptr;
    // The copy is opened read-only, so these checks cannot change it.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto count = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
        // Gives -1 when prepare or step fails, so a broken copy fails the comparisons below.
        int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    // Every case acknowledged before the copy began is in it, and each one whole.
    EXPECT_GE(count("SELECT count(*) FROM cadastro"), before);
    EXPECT_EQ(count("SELECT count(*) FROM cadastro WHERE registro NOT LIKE '{\"id\":' || id || ',%'"), 0);
    sqlite3_close(db);
}
