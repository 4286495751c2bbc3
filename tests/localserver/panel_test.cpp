// The researchers' panel: counts right, small counts never sent, complementary
// cells hidden, and the panel and the records kept apart by role.
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <thread>
#include <nlohmann/json.hpp>

#include "localserver/panel.h"
#include "localserver/summaries.h"
#include "server_fixture.h"

namespace {

using Json = nlohmann::json;

// Each whole number in a JSON text, with what surrounds it: runs of digits
// not part of a decimal or of a \uXXXX escape.
std::vector<std::string> standaloneNumbers(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\\u") == 0) {
            i += 6;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
        const bool partOfDecimal = i > 0 && text[i - 1] == '.';
        if (!partOfDecimal) out.push_back(text.substr(i, end - i) + " in ..." + text.substr(i > 40 ? i - 40 : 0, 60));
        i = end;
    }
    return out;
}

// One fixture line stands for count identical cases; storeFixture turns the outcome level into
// cumulative flags.
struct CaseGroup {
    int count;
    const char* diagnostico;  // the radio caption, or "" with diagnostico_outros
    const char* sexo;
    const char* uf;
    const char* nascimento;
    const char* inicio;
    int outcome;  // 0 home, 1 hospital, 2 intensive care, 3 death
    bool fingolimode;
};

// 21 cases whose every count is known: see the expectations below.
const std::vector<CaseGroup> kFixture = {
    {10, "Esclerose Múltipla", "Feminino", "SP", "01/01/1980", "10/03/2020", 0, true},
    {2, "Esclerose Múltipla", "Masculino", "RJ", "01/01/1990", "17/03/2020", 1, false},
    {1, "Espectro das desordens da neuromielite óptica", "Feminino", "RJ", "01/06/1970", "17/03/2020", 2, false},
    {2, "Espectro das desordens da neuromielite óptica", "Feminino", "RJ", "01/06/1970", "17/03/2020", 0, false},
    {6, "", "Feminino", "MG", "01/01/2000", "24/03/2020", 0, false},
};

// The researcher (empty CRM, role flag true) and the physician are written straight to the
// database with hashed passwords, beside the fixture's administration login.
class PanelTest : public LocalServerTest {
protected:
    static constexpr const char* kResearcher = "pesquisadora";
    static constexpr const char* kResearcherPassword = "s0mente-contagens";
    static constexpr const char* kPhysician = "dra.silva";
    static constexpr const char* kPhysicianPassword = "senha-da-medica";

    void SetUp() override {
        LocalServerTest::SetUp();
        Registry r(m_options.dbPath);
        ASSERT_TRUE(r.addAccount({kResearcher, "", HashPassword(kResearcherPassword), true}));
        ASSERT_TRUE(r.addAccount({kPhysician, "12345-SP", HashPassword(kPhysicianPassword)}));
    }

    // CPFs run from 10000000001 upward in fixture order, because the counter is incremented before
    // use; later tests address the first cases by those numbers and by record ids 1 and 2.
    void storeFixture() {
        int n = 0;
        for (const auto& g : kFixture)
            for (int i = 0; i < g.count; ++i) {
                auto record = Json::parse(json(patient(QString::number(10000000000LL + ++n))));
                record["diagnostico"] = g.diagnostico;
                record["diagnostico_outros"] = std::string(g.diagnostico).empty();
                record["sexo_genero"] = g.sexo;
                record["paciente_uf_moradia"] = g.uf;
                record["nascimento"] = g.nascimento;
                record["data_ini_sint_grip"] = g.inicio;
                // Outcome levels nest: level 2 marks hospital and intensive care but not home, and
                // level 3 also marks death.
                record["est_grip_trat_domic"] = g.outcome == 0;
                record["est_grip_trat_hosp"] = g.outcome >= 1;
                record["est_grip_trat_hosp_uti"] = g.outcome >= 2;
                record["est_grip_obito"] = g.outcome == 3;
                record["usava_dmd_fingol"] = g.fingolimode;
                auto res = client()->Put((kResource + "Cadastro").c_str(), record.dump(), "application/json");
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 201) << res->body;
            }
    }

    // A fresh client carrying only the given Basic credentials, so each login is tried on its own.
    std::unique_ptr<httplib::Client> as(const char* user, const char* password) {
        auto c = client(false);
        c->set_basic_auth(user, password);
        return c;
    }

    // The raw body of a summary, asserted to be a 200.
    std::string summaryBody(const std::string& query = "") {
        auto res = as(kResearcher, kResearcherPassword)->Get(("/painel/api/resumo" + query).c_str());
        EXPECT_TRUE(res);
        // "{}" still parses, so the caller goes on to fail at the missing table instead of
        // throwing inside the JSON parser.
        if (!res) return "{}";
        EXPECT_EQ(res->status, 200) << res->body;
        return res->body;
    }

    // Throws when the id is absent, so a missing table fails the test instead of yielding an empty
    // result.
    static const Json& table(const Json& summary, const std::string& id) {
        for (const auto& t : summary.at("tabelas"))
            if (t.at("id") == id) return t;
        throw std::runtime_error("no table " + id);
    }

    // The first value of each row, by label; a hidden one as null.
    static std::map<std::string, Json> firstColumn(const Json& t) {
        std::map<std::string, Json> out;
        // A label seen twice would keep only its last row.
        for (const auto& row : t.at("linhas")) out[row.at("rotulo")] = row.at("valores").at(0);
        return out;
    }

    // Same lookup as table(), by row label, with the same throw when the label is absent.
    static const Json& row(const Json& t, const std::string& label) {
        for (const auto& r : t.at("linhas"))
            if (r.at("rotulo") == label) return r;
        throw std::runtime_error("no row " + label);
    }
};

}  // namespace

// The fixture gives EM 12, NMO 3 and Outro 6 (21 in all), SP 10, RJ 5, MG 6, women 19, men 2, and
// home 18, hospital 3, intensive care 1, death 0.
TEST_F(PanelTest, CountsTheFixtureAndHidesSmallCellsWithTheirComplement) {
    storeFixture();
    const Json s = Json::parse(summaryBody());

    const Json& diagnosis = table(s, "diagnostico");
    // NMO (3) is small; Outro (6), the next-smallest, goes with it so neither is total minus the rest.
    EXPECT_EQ(firstColumn(diagnosis), (std::map<std::string, Json>{{"EM", 12}, {"NMO", nullptr}, {"Outro", nullptr}}));
    EXPECT_EQ(diagnosis.at("total"), 21);
    // 12 of 21 is 57.142…, rounded to one decimal.
    EXPECT_DOUBLE_EQ(row(diagnosis, "EM").at("percentuais").at(0).get<double>(), 57.1);
    EXPECT_TRUE(row(diagnosis, "NMO").at("percentuais").at(0).is_null());
    EXPECT_TRUE(row(diagnosis, "Outro").at("percentuais").at(0).is_null());

    // Every state has five cases or more, so nothing is hidden.
    EXPECT_EQ(firstColumn(table(s, "uf")), (std::map<std::string, Json>{{"SP", 10}, {"RJ", 5}, {"MG", 6}}));
    // Each week is labelled by its Monday: onsets on 10, 17 and 24 March fall in the weeks of 9,
    // 16 and 23 March.
    EXPECT_EQ(firstColumn(table(s, "semana")),
              (std::map<std::string, Json>{{"09/03/2020", 10}, {"16/03/2020", 5}, {"23/03/2020", 6}}));
    // Men are 2; women, the only other cell, would be 21 minus 2, so both are hidden.
    EXPECT_EQ(firstColumn(table(s, "sexo")),
              (std::map<std::string, Json>{{"Feminino", nullptr}, {"Masculino", nullptr}}));
    // Born 01/06/1970, ill on 17/03/2020: 49 whole years, not 50.
    auto ages = firstColumn(table(s, "faixa_etaria"));
    // 10 born in 1980 are 40 at onset, and the 3 born in June 1970 are still 49.
    EXPECT_EQ(ages["40 a 49 anos"], 13);
    // A zero is shown; only counts from 1 to 4 are small.
    EXPECT_EQ(ages["60 anos ou mais"], 0);
    // The 2 born in 1990, aged 30 at onset.
    EXPECT_TRUE(ages["30 a 39 anos"].is_null());
    EXPECT_TRUE(ages["18 a 29 anos"].is_null());  // the complement of the hidden 2

    const Json& outcomes = table(s, "desfechos");
    EXPECT_TRUE(outcomes.at("total").is_null());
    // Home 18 beside hospital 3: both hidden, or 21 - 18 would give the 3. Intensive care 1: hidden.
    EXPECT_EQ(row(outcomes, "Todos os casos").at("valores"), Json({21, nullptr, nullptr, nullptr, 0}));
    // All ten fingolimod cases stayed at home, and their percentages are of the row's own count.
    EXPECT_EQ(row(outcomes, "Fingolimode").at("valores"), Json({10, 10, 0, 0, 0}));
    EXPECT_EQ(row(outcomes, "Fingolimode").at("percentuais"), Json({100.0, 100.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(row(outcomes, "Natalizumabe").at("valores"), Json({21, nullptr, nullptr, nullptr, 0}));
    EXPECT_EQ(row(outcomes, "Rituximabe").at("valores"), Json({0, 0, 0, 0, 0}));
}

// The diagnosis filter takes lower-case codes, and "de" and "ate" are ISO days that bound the
// symptom onset inclusively. "ate=2020-03-16" keeps the 10 cases from 10 March and drops those
// from the 17th; "de=2020-03-24" keeps the 6 from that very day.
TEST_F(PanelTest, FiltersByDiagnosisAndPeriodInTheDatabase) {
    storeFixture();
    struct Case {
        const char* query;
        Json total;
        std::map<std::string, Json> diagnosis;
    };
    const std::vector<Case> cases = {
        {"?diagnostico=em", 12, {{"EM", 12}, {"NMO", 0}, {"Outro", 0}}},
        {"?diagnostico=outro", 6, {{"EM", 0}, {"NMO", 0}, {"Outro", 6}}},
        {"?de=2020-03-16&ate=2020-03-22", 5, {{"EM", nullptr}, {"NMO", nullptr}, {"Outro", 0}}},
        {"?ate=2020-03-16", 10, {{"EM", 10}, {"NMO", 0}, {"Outro", 0}}},
        {"?de=2020-03-24", 6, {{"EM", 0}, {"NMO", 0}, {"Outro", 6}}},
        // Only the three NMO cases: every count and the total is small.
        {"?diagnostico=nmo", nullptr, {{"EM", 0}, {"NMO", nullptr}, {"Outro", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Json s = Json::parse(summaryBody(c.query));
        EXPECT_EQ(table(s, "diagnostico").at("total"), c.total);
        EXPECT_EQ(firstColumn(table(s, "diagnostico")), c.diagnosis);
    }
    // Refused with 400: an upper-case code, a day that does not exist, a day/month/year form, and
    // an unpadded month.
    for (const char* bad : {"?diagnostico=EM", "?de=2020-02-30", "?ate=16/03/2020", "?de=2020-3-1"}) {
        auto res = as(kResearcher, kResearcherPassword)->Get((std::string("/painel/api/resumo") + bad).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << bad;
    }
}

TEST_F(PanelTest, NoCountFromOneToFourInAnyAnswer) {
    storeFixture();
    for (const char* query : {"", "?diagnostico=em", "?diagnostico=nmo", "?diagnostico=outro", "?de=2020-03-16",
                              "?de=2020-03-16&ate=2020-03-22", "?ate=2020-03-10"}) {
        // A single digit 1 to 4 standing alone shows up as "3 in ...", with a space second; "12
        // in" and "1.5" do not match, so only whole counts under five are caught.
        const std::string body = summaryBody(query);
        for (const auto& number : standaloneNumbers(body))
            EXPECT_FALSE(number.size() > 2 && number[0] >= '1' && number[0] <= '4' && number[1] == ' ')
                << query << ": " << number;

        // A table with its total shown never hides exactly one cell; an outcome
        // row never hides exactly one of home and hospital beside its count.
        const Json s = Json::parse(body);
        for (const auto& t : s.at("tabelas")) {
            for (const auto& r : t.at("linhas")) {
                const auto& v = r.at("valores");
                // Checked only on rows whose count is shown.
                if (t.at("id") == "desfechos" && !v.at(0).is_null()) {
                    EXPECT_NE(v.at(1).is_null() + v.at(2).is_null(), 1) << query << " " << r.dump();
                }
            }
            // In the other tables, one hidden cell beside a shown total could be recovered as the
            // total minus the shown cells.
            if (t.at("id") == "desfechos" || t.at("total").is_null()) continue;
            int hidden = 0;
            for (const auto& r : t.at("linhas")) hidden += r.at("valores").at(0).is_null();
            EXPECT_NE(hidden, 1) << query << " " << t.dump();
        }
    }
}

// Each of the page, the API and the script must follow the same role rule: researchers and the
// administration login get 200, a physician 403, and a wrong password 401.
TEST_F(PanelTest, PanelForResearchersAndAdministrationOnly) {
    struct Login {
        const char* name;
        const char* user;
        const char* password;
        int status;
    };
    const std::vector<Login> logins = {
        {"researcher", kResearcher, kResearcherPassword, 200},
        {"administration", kUser, kPassword, 200},
        {"physician", kPhysician, kPhysicianPassword, 403},
        {"wrong password", kResearcher, "errada", 401},
    };
    for (const auto& l : logins)
        for (const char* path : {"/painel/", "/painel/api/resumo", "/painel/painel.js"}) {
            SCOPED_TRACE(std::string(l.name) + " " + path);
            auto res = as(l.user, l.password)->Get(path);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, l.status);
            if (l.status == 200) {
                EXPECT_EQ(res->get_header_value("Content-Security-Policy").rfind("default-src 'self';", 0), 0u);
                EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
            }
        }
    auto page = as(kResearcher, kResearcherPassword)->Get("/painel/");
    ASSERT_TRUE(page);
    // Everything the page loads is on this server: no address of another.
    EXPECT_EQ(page->body.find("http"), std::string::npos);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "inline script would need a looser policy";
    // The summary only answers reads.
    auto write = as(kResearcher, kResearcherPassword)->Post("/painel/api/resumo", "{}", "application/json");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->status, 405);
}

// Every record resource, even one that does not exist, is refused to a researcher with 403. No
// refused answer may contain a stored CPF, and the unchanged counts show that no write or audit
// row came from these requests.
TEST_F(PanelTest, ResearcherGetsNoRecordResource) {
    storeFixture();
    const std::string record = json(patient(QStringLiteral("98765432100")));
    const std::string envelope = R"({"operacao":"INSERT","id_covid19":1,"ip":"10.0.0.1","nome_computador":"pc"})";
    struct Request {
        const char* method;
        std::string path;
        std::string body;
    };
    const std::vector<Request> requests = {
        {"GET", kResource + "Sistema/1", ""},
        {"GET", kResource + "Medico/12345-SP", ""},
        {"GET", kResource + "Cadastro/10000000001", ""},
        {"PUT", kResource + "Cadastro", record},
        {"POST", kResource + "Cadastro/1", record},
        {"PUT", kResource + "JsonString", envelope},
        {"GET", kResource + "NaoExiste", ""},
    };
    const std::string before = scalar("SELECT COUNT(*) FROM cadastro") + "/" + scalar("SELECT COUNT(*) FROM auditoria");
    for (const auto& r : requests) {
        SCOPED_TRACE(std::string(r.method) + " " + r.path);
        auto c = as(kResearcher, kResearcherPassword);
        httplib::Result res = r.method == std::string("GET")   ? c->Get(r.path.c_str())
                              : r.method == std::string("PUT") ? c->Put(r.path.c_str(), r.body, "application/json")
                                                               : c->Post(r.path.c_str(), r.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(res->body.find("10000000001"), std::string::npos);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cadastro") + "/" + scalar("SELECT COUNT(*) FROM auditoria"), before);
}

TEST_F(PanelTest, ResearchersLoginSurvivesARestartAndAnOlderDatabase) {
    // A database made before the role column: the column is added on opening
    // and the old logins stay physicians'.
    m_server->stop();
    // The schema rebuild runs on SQLite only; on PostgreSQL the test just restarts the server.
    if (!onPostgres()) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_options.dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM conta; ALTER TABLE conta DROP COLUMN papel;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        Registry r(m_options.dbPath);
        ASSERT_TRUE(r.addAccount({kResearcher, "", HashPassword(kResearcherPassword), true}));
        ASSERT_TRUE(r.addAccount({kPhysician, "12345-SP", HashPassword(kPhysicianPassword)}));
    }
    startServer();
    // Both roles must log in after the restart: the researcher to the panel, the physician to a
    // record resource.
    auto researcher = as(kResearcher, kResearcherPassword)->Get("/painel/api/resumo");
    ASSERT_TRUE(researcher);
    EXPECT_EQ(researcher->status, 200);
    auto physician = as(kPhysician, kPhysicianPassword)->Get((kResource + "Medico/12345-SP").c_str());
    ASSERT_TRUE(physician);
    EXPECT_EQ(physician->status, 200);
}

// Replacing records 1 and 2 moves two cases, taking EM from 12 to 10, NMO from 3 to 5, SP from 10
// to 8 and RJ from 5 to 7. The same counts after painel_caso is dropped show that the rebuild at
// start uses the replaced records.
TEST_F(PanelTest, CountsFollowReplacedRecordsAndOlderDatabases) {
    storeFixture();
    // Cases 1 and 2 (EM, SP) become NMO cases from RJ: both tables move.
    for (int id : {1, 2}) {
        auto record = Json::parse(json(patient(QStringLiteral("1000000000%1").arg(id))));
        record["diagnostico"] = "Espectro das desordens da neuromielite óptica";
        record["paciente_uf_moradia"] = "RJ";
        record["data_ini_sint_grip"] = "10/03/2020";
        auto res = client()->Post((kResource + "Cadastro/" + std::to_string(id)).c_str(), record.dump(),
                                  "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    }
    auto expectMoved = [&] {
        const Json s = Json::parse(summaryBody());
        EXPECT_EQ(firstColumn(table(s, "diagnostico")),
                  (std::map<std::string, Json>{{"EM", 10}, {"NMO", 5}, {"Outro", 6}}));
        EXPECT_EQ(firstColumn(table(s, "uf")), (std::map<std::string, Json>{{"SP", 8}, {"RJ", 7}, {"MG", 6}}));
    };
    expectMoved();

    // A database from before the panel: its facts are made from the records on opening.
    m_server->stop();
    // The server is destroyed, not only stopped, before its table is dropped.
    m_server.reset();
    if (onPostgres()) {
        pqxx::connection c(m_options.dbPath);
        pqxx::nontransaction(c).exec("DROP TABLE painel_caso");
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_options.dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE painel_caso", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    startServer();
    expectMoved();
}

// hidden has one entry more than cells: the last one is for the total.
struct HideCase {
    const char* name;
    std::vector<int64_t> cells;
    int64_t total;
    std::vector<bool> hidden;  // the cells', then the total's
};

class CellsToHideTest : public ::testing::TestWithParam<HideCase> {};

TEST_P(CellsToHideTest, HidesSmallCountsAndTheirComplement) {
    EXPECT_EQ(CellsToHide(GetParam().cells, GetParam().total), GetParam().hidden);
}

// For {3,20,0,9} with total 32, the 3 is small and 9, the next smallest non-zero cell, is hidden
// with it. In {1,4,50} the two small cells hide each other, since 55 − 50 gives only their sum. A
// small total is hidden too, and a lone small cell, with no complement left, hides the total.
INSTANTIATE_TEST_SUITE_P(
    Table, CellsToHideTest,
    ::testing::Values(HideCase{"NothingSmall", {10, 0, 7}, 17, {false, false, false, false}},
                      HideCase{"OneSmallTakesTheNextSmallestNonZero", {3, 20, 0, 9}, 32, {true, false, false, true, false}},
                      HideCase{"TwoSmallAreEnough", {1, 4, 50}, 55, {true, true, false, false}},
                      HideCase{"FiveIsShown", {5, 5}, 10, {false, false, false}},
                      HideCase{"SmallTotal", {0, 4}, 4, {false, true, true}},
                      HideCase{"TiesTakeTheFirst", {2, 8, 8}, 18, {true, true, false, false}},
                      HideCase{"NoComplementLeftHidesTheTotal", {2}, 9, {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Headless Chromium from Debian, or "" when it is not installed.
QString chromium() {
    // Looks for the browser under either executable name on PATH; an empty result makes the test
    // skip.
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

// A loopback stand-in for the person's browser login: every request is passed
// to the server with the researcher's Basic credentials, so the page runs
// exactly as after the browser's own login prompt.
class LoginProxy {
public:
    // Forwards only GET requests, one new upstream client each, adding the researcher's
    // credentials. Length, transfer-encoding and connection headers are dropped because
    // set_content writes the body anew and sets its own length.
    LoginProxy(int upstreamPort, std::string user, std::string password) {
        m_server.Get(".*", [=](const httplib::Request& req, httplib::Response& res) {
            httplib::Client upstream("127.0.0.1", upstreamPort);
            upstream.set_basic_auth(user.c_str(), password.c_str());
            upstream.set_read_timeout(30);
            auto r = upstream.Get(req.target.c_str());
            if (!r) {
                // No upstream answer comes back to the browser as 502.
                res.status = 502;
                return;
            }
            res.status = r->status;
            for (const auto& [name, value] : r->headers)
                if (name != "Content-Length" && name != "Transfer-Encoding" && name != "Connection")
                    res.set_header(name.c_str(), value);
            res.set_content(r->body, r->get_header_value("Content-Type").c_str());
        });
        // Binding first gives the port before the thread starts, so the caller can use it at once.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Bound already: a connection made before the loop runs waits in the backlog.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() must come before join(): without it the listening loop never returns and the join
    // would block forever.
    ~LoginProxy() {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The rows of one panel table as the browser rendered them: label -> first count.
std::map<std::string, std::string> renderedRows(const QString& dom, const QString& tableId) {
    // Takes the first section for the table, up to its own closing tag, then each row's label and
    // first count cell. A hidden count appears HTML-escaped, as "&lt;5". The map is empty when the
    // section is missing.
    std::map<std::string, std::string> rows;
    const QRegularExpression section(QStringLiteral("<section id=\"tabela-%1\">(.*?)</section>").arg(tableId),
                                     QRegularExpression::DotMatchesEverythingOption);
    const auto m = section.match(dom);
    if (!m.hasMatch()) return rows;
    const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td class=\"contagem[^\"]*\">([^<]*)</td>"));
    for (auto it = row.globalMatch(m.captured(1)); it.hasNext();) {
        const auto r = it.next();
        rows[r.captured(1).toStdString()] = r.captured(2).toStdString();
    }
    return rows;
}

}  // namespace

// The proxy answers the login for the page, since a headless browser cannot. The virtual time
// budget lets the page's scripts load data and draw before the DOM is dumped to standard output.
TEST_F(PanelTest, BrowserShowsTheCountsAndDrawsEveryChart) {
    const QString browser = chromium();
    if (browser.isEmpty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the panel was not tried in a browser";
    if (!QFile::exists(QString::fromLatin1(kChartJsPath)))
        GTEST_SKIP() << "the charting library is not installed (Debian package libjs-chart.js)";
    storeFixture();
    LoginProxy proxy(m_server->port(), kResearcher, kResearcherPassword);
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());

    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--no-proxy-server"), QStringLiteral("--no-first-run"),
                      QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--window-size=1280,2000"),
                      QStringLiteral("--virtual-time-budget=15000"), QStringLiteral("--dump-dom"),
                      QStringLiteral("http://127.0.0.1:%1/painel/").arg(proxy.port())});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The browser is killed on timeout so no process outlives the test.
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "Chromium did not finish within 90 s";
    }
    const QString dom = QString::fromUtf8(p.readAllStandardOutput());
    // The page's loaded marker must be in the dump; without it the rows below would be empty, not
    // wrong.
    ASSERT_TRUE(dom.contains(QStringLiteral("data-carregado=\"sim\""))) << dom.left(3000).toStdString() << "\n"
                                                                           << p.readAllStandardError().toStdString();

    using Rows = std::map<std::string, std::string>;
    // The rendered tables add a Total row and show hidden counts as "<5".
    EXPECT_EQ(renderedRows(dom, QStringLiteral("diagnostico")), (Rows{{"EM", "12"}, {"NMO", "&lt;5"}, {"Outro", "&lt;5"}, {"Total", "21"}}));
    EXPECT_EQ(renderedRows(dom, QStringLiteral("uf")), (Rows{{"SP", "10"}, {"RJ", "5"}, {"MG", "6"}, {"Total", "21"}}));
    EXPECT_EQ(renderedRows(dom, QStringLiteral("sexo")), (Rows{{"Feminino", "&lt;5"}, {"Masculino", "&lt;5"}, {"Total", "21"}}));
    EXPECT_EQ(renderedRows(dom, QStringLiteral("desfechos"))["Fingolimode"], "10");

    // Every count cell the page shows is 0, 5 or more, or "<5".
    const QRegularExpression cell(QStringLiteral("class=\"contagem[^\"]*\">([^<]*)<"));
    int cells = 0;
    // More than 30 matched cells prove that the pattern really found the count cells.
    for (auto it = cell.globalMatch(dom); it.hasNext(); ++cells) {
        const QString text = it.next().captured(1);
        EXPECT_FALSE(text == u"1" || text == u"2" || text == u"3" || text == u"4") << text.toStdString();
    }
    EXPECT_GT(cells, 30);

    // Each chart marks its canvas once drawn, with the pixels painted in the
    // bars' colours: many where a count is shown, none where all are hidden.
    const std::vector<std::pair<QString, bool>> charts = {
        {QStringLiteral("diagnostico"), true}, {QStringLiteral("semana"), true},
        {QStringLiteral("uf"), true},          {QStringLiteral("sexo"), false},
        {QStringLiteral("faixa_etaria"), true}, {QStringLiteral("desfechos"), true}};
    // Sex is the only chart whose counts are all hidden, so it must paint no bar pixels; the
    // others must paint more than 500.
    for (const auto& [id, bars] : charts) {
        SCOPED_TRACE(id.toStdString());
        const auto tag = QRegularExpression(QStringLiteral("<section id=\"tabela-%1\">.*?(<canvas[^>]*>)").arg(id),
                                            QRegularExpression::DotMatchesEverythingOption)
                             .match(dom)
                             .captured(1);
        EXPECT_TRUE(tag.contains(QStringLiteral("data-desenhado=\"sim\""))) << tag.toStdString();
        const long long painted =
            QRegularExpression(QStringLiteral("data-barras=\"(\\d+)\"")).match(tag).captured(1).toLongLong();
        if (bars)
            EXPECT_GT(painted, 500) << tag.toStdString();
        else
            EXPECT_EQ(painted, 0) << tag.toStdString();
    }
}
