// The local server over plain HTTP: authentication, routing, bad input, concurrency.
#include <QByteArray>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "server_fixture.h"
#include "vk_version.h"

namespace {

// Encodes through QByteArray, so every byte of the input, a colon included, survives into the
// Base64 text.
std::string base64(const std::string& s) { return QByteArray::fromStdString(s).toBase64().toStdString(); }

// Builds a Basic Authorization value from whatever text it is given; the callers below pass
// malformed credentials on purpose, such as one with no colon.
std::string basic(const std::string& credentials) { return "Basic " + base64(credentials); }

// Parsing with exceptions turned off yields a discarded value for bad input, which is not an
// object, so a body that is not JSON returns false instead of throwing.
bool isJsonError(const std::string& body) {
    auto j = nlohmann::json::parse(body, nullptr, false);
    // The error member must be a string: a body like {"error":1} counts as no JSON error.
    return j.is_object() && j.contains("error") && j["error"].is_string();
}

}  // namespace

// Each row spoils the credentials in one way only. Every row must get 401 with a Basic challenge
// and a JSON error, not just some refusal.
TEST_F(LocalServerTest, RefusesEveryRequestWithoutTheRightCredentials) {
    struct Row {
        const char* name;
        const char* authorization;  // nullptr: no header
    };
    const std::string good = std::string(kUser) + ":" + kPassword;
    const std::string wrongPassword = basic(std::string(kUser) + ":c0rreta");
    // The suffix goes on the end of the whole "user:password" text, so only the password grows by
    // one character.
    const std::string longerPassword = basic(good + "x");
    const std::string wrongUser = basic(std::string("Medico:") + kPassword);
    const std::string noColon = basic(kUser);
    // Correct credentials under another scheme name, so only the scheme is wrong.
    const std::string bearer = "Bearer " + base64(good);
    const Row rows[] = {
        {"no header", nullptr},
        {"wrong password", wrongPassword.c_str()},
        {"password with a suffix", longerPassword.c_str()},
        {"user in other case", wrongUser.c_str()},
        {"no colon", noColon.c_str()},
        {"other scheme", bearer.c_str()},
        {"not base64", "Basic ***"},
        {"empty credentials", "Basic "},
    };
    auto c = client(false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        httplib::Headers h;
        // A null row sends no Authorization header at all, unlike the "Basic " row, which sends
        // one with nothing after the scheme.
        if (row.authorization) h.emplace("Authorization", row.authorization);
        auto res = c->Get((kResource + "Sistema/1").c_str(), h);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        EXPECT_NE(res->get_header_value("WWW-Authenticate").find("Basic"), std::string::npos);
        EXPECT_TRUE(isJsonError(res->body));
    }
    // A write without credentials stores nothing.
    auto res = c->Put((kResource + "Cadastro").c_str(), json(patient("111.444.777-35")), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");

    // The scheme name is case-insensitive, and the password may hold a colon.
    auto ok = c->Get((kResource + "Sistema/1").c_str(), {{"Authorization", "bAsIc " + base64(good)}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

// 404 rows name a path the server does not route. 405 rows name a routed path with a method it
// refuses, and the Allow header must list exactly the methods that path takes, in that order.
TEST_F(LocalServerTest, AnswersUnknownPathsWith404AndWrongMethodsWith405) {
    struct Row {
        const char* name;
        const char* method;
        std::string path;
        int status;
        const char* allow;
    };
    const Row rows[] = {
        {"outside the service", "GET", "/index.html", 404, ""},
        {"unknown resource", "GET", kResource + "Paciente/1", 404, ""},
        {"other configuration record", "GET", kResource + "Sistema/2", 404, ""},
        {"extra segment", "GET", kResource + "Medico/1/2", 404, ""},
        {"resource in other case", "GET", kResource + "cadastro/1", 404, ""},
        {"DELETE a record", "DELETE", kResource + "Cadastro/1", 405, "GET, POST"},
        {"PATCH a record", "PATCH", kResource + "Cadastro/1", 405, "GET, POST"},
        {"PUT onto a record number", "PUT", kResource + "Cadastro/1", 405, "GET, POST"},
        {"POST without a number", "POST", kResource + "Cadastro", 405, "PUT"},
        {"GET the envelope", "GET", kResource + "JsonString", 405, "PUT"},
        {"POST the envelope", "POST", kResource + "JsonString", 405, "PUT"},
        {"PUT a physician", "PUT", kResource + "Medico/12345-SP", 405, "GET"},
        {"POST the configuration", "POST", kResource + "Sistema/1", 405, "GET"},
        // Parts of a listed method's name are other methods.
        {"T onto a new record", "T", kResource + "Cadastro", 405, "PUT"},
        {"UT onto a new record", "UT", kResource + "Cadastro", 405, "PUT"},
        {"POS onto a record number", "POS", kResource + "Cadastro/1", 405, "GET, POST"},
        {"GE a record", "GE", kResource + "Cadastro/1", 405, "GET, POST"},
        {"ET a physician", "ET", kResource + "Medico/12345-SP", 405, "GET"},
        {"G the configuration", "G", kResource + "Sistema/1", 405, "GET"},
        {"T the envelope", "T", kResource + "JsonString", 405, "PUT"},
    };
    auto c = client();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        httplib::Request req;
        req.method = row.method;
        req.path = row.path;
        // Non-GET rows carry a well-formed empty object, so only the method or the path is wrong.
        if (std::string(row.method) != "GET") req.body = "{}";
        auto res = c->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, row.status);
        // get_header_value returns an empty string when the header is absent, so 404 answers pass
        // only without an Allow header, or with an empty one.
        EXPECT_EQ(res->get_header_value("Allow"), row.allow);
        EXPECT_TRUE(isJsonError(res->body)) << res->body;
    }
}

// Every bad body must draw 400 with a JSON error and leave the cadastro table empty. A bad change
// to an existing record must leave its stored text unchanged.
TEST_F(LocalServerTest, RefusesBadBodiesWithoutStoringAnything) {
    const std::string valid = json(patient("111.444.777-35"));
    // The valid record with one member replaced.
    auto with = [&](const std::string& member, const std::string& value) {
        // The splice assumes compact JSON: the key is followed directly by a colon, with no space.
        auto pos = valid.find("\"" + member + "\":");
        EXPECT_NE(pos, std::string::npos) << member;
        // The start lands just past the colon: for member "id", the text "id": is 5 characters,
        // which is the size 2 plus 3 for the two quotes and the colon.
        auto start = pos + member.size() + 3;
        // For a string value, the search starts at its closing quote, so a comma or brace inside
        // the text is not taken as the value's end. For other values it starts at the value
        // itself.
        auto end = valid.find_first_of(",}", valid[start] == '"' ? valid.find('"', start + 1) : start);
        return valid.substr(0, start) + value + valid.substr(end);
    };
    struct Row {
        const char* name;
        std::string body;
    };
    // Each row breaks one rule: the body's shape, a member's type, a number's range, text
    // encoding, a required key, or nesting depth.
    const Row rows[] = {
        {"empty body", ""},
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"not JSON", "<html>oi</html>"},
        {"an array", "[" + valid + "]"},
        {"a string", "\"texto\""},
        {"trailing garbage", valid + "x"},
        {"flag as text", with("medico_sus", "\"sim\"")},
        {"text as object", with("paciente", "{\"nome\":\"x\"}")},
        {"text as array", with("paciente", "[1,2]")},
        {"number as flag", with("morb_has", "1")},
        {"id out of range", with("id", "99999999999")},
        {"id as a fraction", with("id", "1.5")},
        {"unreadable date-time", with("data_ultima_alteracao", "\"ontem\"")},
        {"invalid UTF-8", with("paciente", "\"Jo\xC3\x28o\"")},
        {"no CPF", with("paciente_cpf", "\"\"")},
        {"no CRM", with("crmuf", "\"\"")},
        {"nested too deeply", "{\"x\":" + std::string(100, '[') + std::string(100, ']') + "}"},
    };
    auto c = client();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto res = c->Put((kResource + "Cadastro").c_str(), row.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_TRUE(isJsonError(res->body)) << res->body;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");

    // A bad change leaves the stored record as it was.
    auto put = c->Put((kResource + "Cadastro").c_str(), valid, "application/json");
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status, 201);
    // The stored text is captured before the bad change, so the comparison below catches any
    // partial write.
    const std::string stored = scalar("SELECT registro FROM cadastro");
    auto post = c->Post((kResource + "Cadastro/1").c_str(), with("medico_sus", "\"sim\""), "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 400);
    EXPECT_EQ(scalar("SELECT registro FROM cadastro"), stored);

    // The envelope must be an object too, and is then audited.
    for (const char* bad : {"[1]", "{\"operacao\":", "{\"id_covid19\":\"x\"}"}) {
        // An array, a cut-off object and a non-numeric id: each must be refused before an audit
        // row is written, which the count below checks.
        auto res = c->Put((kResource + "JsonString").c_str(), bad, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << bad;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM auditoria"), "0");
}

TEST_F(LocalServerTest, RefusesBodiesOverTheLimitAndKeepsServing) {
    TCovid19 big = patient("111.444.777-35");
    // A comment of about a million characters pushes the serialised record over the body limit.
    big.SetMedic_conc_coment(QString(1024 * 1024, QChar(u'a')));
    auto c = client();
    auto res = c->Put((kResource + "Cadastro").c_str(), json(big), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");

    // A fresh client after the refusal shows that the server is still answering.
    auto after = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(LocalServerTest, DecodesPathSegmentsAndMatchesKeysLoosely) {
    auto c = client();
    // A CRM holding a slash and an accent, stored through a record.
    TCovid19 r = patient("111.444.777-35", QStringLiteral("12/34-SÃO"));
    r.SetMedico(QStringLiteral("Dr. Barra"));
    auto put = c->Put((kResource + "Cadastro").c_str(), json(r), "application/json");
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status, 201);

    struct Row {
        const char* name;
        std::string path;
        const char* member;
        const char* expected;
    };
    // %C3%83 and %C3%A3 are the UTF-8 bytes of upper- and lower-case A with tilde, so the
    // small-letters row expects the key to match case-insensitively beyond ASCII. Unknown keys
    // still get 200.
    const Row rows[] = {
        {"CRM with %2F", "Medico/12%2F34-S%C3%83O", "medico", "Dr. Barra"},
        {"CRM in small letters", "Medico/12%2F34-s%C3%A3o", "medico", "Dr. Barra"},
        {"demo physician in small letters", "Medico/12345-sp", "crmuf", "12345-SP"},
        {"CPF as the mask writes it", "Cadastro/111.444.777-35", "paciente_cpf", "111.444.777-35"},
        {"CPF digits only", "Cadastro/11144477735", "paciente_cpf", "111.444.777-35"},
        {"CPF percent-encoded", "Cadastro/111%2E444%2E777%2D35", "paciente_cpf", "111.444.777-35"},
        {"unknown CPF", "Cadastro/999.999.999-99", "paciente_cpf", ""},
        {"unknown CRM", "Medico/99999-RJ", "crmuf", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto res = c->Get((kResource + row.path).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // A found record comes back framed as {"result":[[record]]}. The frame is checked, then
        // stripped, to parse the single record inside.
        const std::string prefix = "{\"result\":[[", suffix = "]]}";
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        ASSERT_EQ(res->body.rfind(prefix, 0), 0u) << res->body;
        ASSERT_EQ(res->body.substr(res->body.size() - suffix.size()), suffix);
        auto rec = JsonToObject<TCovid19>(QString::fromStdString(
            res->body.substr(prefix.size(), res->body.size() - prefix.size() - suffix.size())));
        // The record is serialised again so that a member can be read by its JSON name.
        auto j = nlohmann::json::parse(ObjectToJsonString(*rec).toStdString());
        EXPECT_EQ(j[row.member], row.expected);
        // A found record has a positive id. An unknown key answers with an empty record whose id
        // is not positive.
        EXPECT_EQ(rec->GetId() > 0, std::string(row.expected) != "");
    }
    // "%zz" is no valid percent escape, so the path cannot be decoded and draws 400, not 404.
    auto bad = c->Get((kResource + "Cadastro/12%zz").c_str());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(LocalServerTest, ChangesOnlyExistingRecordNumbers) {
    auto c = client();
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(patient("111.444.777-35")), "application/json")->status, 201);
    // 2 is not stored, 0 and -1 are out of range, "abc" and "1x" are not wholly digits, and
    // 99999999999 exceeds a 32-bit int. All of these must give 404 rather than 400.
    for (const char* id : {"2", "0", "-1", "abc", "1x", "99999999999", "%31"}) {
        SCOPED_TRACE(id);
        auto res = c->Post((kResource + "Cadastro/" + id).c_str(), json(patient("111.444.777-35")), "application/json");
        ASSERT_TRUE(res);
        // "%31" decodes to "1": the number as a segment, so it is found.
        EXPECT_EQ(res->status, std::string(id) == "%31" ? 200 : 404);
    }
}

TEST_F(LocalServerTest, ServesTheConfigurationRecordFromOptions) {
    auto res = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(res);
    // The whole body is compared, so member order and spacing are part of the contract.
    EXPECT_EQ(res->body,
              std::string("{\"result\":[[{\"id\":1,\"config\":\"versao\",\"valor\":\"") + VK_VERSION +
                  "\",\"bloqueia_versao_anterior\":false}]]}");

    // Options take effect only at start, hence the stop, change and start sequence.
    m_server->stop();
    m_options.valor = "2.0.0";
    m_options.block = true;
    startServer();
    res = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(res);
    // 12 is the length of {"result":[[ and 15 adds the 3 characters of ]]}, leaving only the
    // record between them.
    auto rec = JsonToObject<TCovid19Sistema>(QString::fromStdString(res->body.substr(12, res->body.size() - 15)));
    EXPECT_EQ(rec->Valor, QStringLiteral("2.0.0"));
    EXPECT_TRUE(rec->BloqueiaVersao);
}

TEST_F(LocalServerTest, ConcurrentInsertsGetDistinctNumbersAndOneCpfWinsOnce) {
    constexpr int kThreads = 8, kEach = 10;
    std::vector<std::vector<int>> statuses(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread uses its own client and captures t by value. Each statuses[t] is touched by
        // one thread only, so no lock is needed.
        threads.emplace_back([&, t] {
            auto c = client();
            // Every thread races for the same CPF first, then stores its own.
            auto shared = c->Put((kResource + "Cadastro").c_str(), json(patient("000.000.000-00")), "application/json");
            statuses[t].push_back(shared ? shared->status : -1);
            for (int i = 0; i < kEach; ++i) {
                // The CPF is formed from t+1 and i+1, e.g. t=2, i=9 gives "3.10", so no two
                // threads store the same one.
                QString cpf = QStringLiteral("%1.%2").arg(t + 1).arg(i + 1);
                auto res = c->Put((kResource + "Cadastro").c_str(), json(patient(cpf)), "application/json");
                statuses[t].push_back(res ? res->status : -1);
            }
        });
    }
    for (auto& th : threads) th.join();

    // Element 0 is each thread's attempt at the shared CPF. Exactly one may be created, and the
    // other seven must get 409.
    int created = 0, conflicts = 0;
    for (const auto& s : statuses) {
        conflicts += s[0] == 409;
        created += s[0] == 201;
        for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i], 201);
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(conflicts, kThreads - 1);
    // One shared record plus 8 × 10 others gives 81 distinct ids.
    EXPECT_EQ(scalar("SELECT count(DISTINCT id) FROM cadastro"), std::to_string(1 + kThreads * kEach));
    // Each stored text carries its own number.
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro WHERE registro NOT LIKE '{\"id\":' || id || ',%'"), "0");
}

TEST_F(LocalServerTest, LogsOneLinePerRequestWithoutCredentials) {
    auto c = client();
    c->Get((kResource + "Sistema/1").c_str());
    client(false)->Get((kResource + "Medico/12345-SP").c_str());
    const std::string log = stopAndReadLog();
    EXPECT_NE(log.find("GET /datasnap/rest/TwsdmCadastro/Sistema/1 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /datasnap/rest/TwsdmCadastro/Medico/12345-SP 401 "), std::string::npos) << log;
    // One newline per request: the credentialed 200 and the uncredentialed 401 make exactly two
    // lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    // The password must be absent from the log both as plain text and inside the Base64 header
    // value.
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find(base64(std::string(kUser) + ":" + kPassword)), std::string::npos);
}

// Records and the seeded physician live in the database, not in the server process, so a stop and
// a start keep the record and add no second physician.
TEST_F(LocalServerTest, KeepsRecordsAcrossARestart) {
    ASSERT_EQ(client()->Put((kResource + "Cadastro").c_str(), json(patient("111.444.777-35")), "application/json")->status,
              201);
    m_server->stop();
    startServer();
    auto res = client()->Get((kResource + "Cadastro/111.444.777-35").c_str());
    ASSERT_TRUE(res);
    // The record keeps the number 1 it was given before the restart.
    EXPECT_NE(res->body.find("\"id\":1,"), std::string::npos) << res->body;
    // The demonstration physician is seeded once only.
    EXPECT_EQ(scalar("SELECT count(*) FROM medico WHERE crm_chave = '12345-sp'"), "1");
}
