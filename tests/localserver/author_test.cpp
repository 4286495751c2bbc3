// Every change names its author as the server knows it; every version of a
// case is kept; a case can be removed for good, the removal itself audited.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "localserver/database.h"
#include "server_fixture.h"

namespace {

constexpr const char* kAna = "ana";
constexpr const char* kAnaPassword = "senha longa da Ana";
const QString kAnaCrm = QStringLiteral("777-RJ");
const QString kCpf = QStringLiteral("529.982.247-25");

// Adds Ana's login, bound to CRM 777-RJ, beside the fixture's administration user, so her writes
// can be compared with the administration's.
class AuthorTest : public LocalServerTest {
protected:
    void SetUp() override {
        LocalServerTest::SetUp();
        if (HasFatalFailure()) return;
        // Checked first: if the base setup failed fatally, adding the account would run against a
        // server that never started.
        addAccount(kAna, kAnaCrm, kAnaPassword);
    }

    // A fresh client on each call, carrying Ana's basic-auth credentials.
    std::unique_ptr<httplib::Client> ana() {
        auto c = client(false);
        c->set_basic_auth(kAna, kAnaPassword);
        return c;
    }

    // -1 marks a request that got no response, which no HTTP status can equal.
    static int status(const httplib::Result& r) { return r ? r->status : -1; }

    // Builds the client's audit envelope: the record travels as a string inside jsonstring, so its
    // JSON is escaped once more, and id_covid19 names the case an update or removal refers to.
    static std::string envelope(const std::string& operacao, const std::string& ip, const std::string& computer,
                                const std::string& recordJson, int idCovid19 = 0) {
        return nlohmann::json{{"id", 0},          {"jsonstring", recordJson},
                              {"operacao", operacao}, {"ip", ip},
                              {"nome_computador", computer}, {"id_covid19", idCovid19}}
            .dump();
    }

    // The server program on the fixture's database, as the operator runs it.
    ProgramResult run(const QStringList& args) {
        return RunServerProgram(QStringList{QStringLiteral("--db"), QString::fromStdString(m_options.dbPath)} + args);
    }
};

}  // namespace

TEST_F(AuthorTest, KeepsTheServersAuthorOverAForgedEnvelope) {
    const std::string record = json(patient(kCpf, kAnaCrm));
    // The envelope claims a Delete of case 4242 from another address and computer, yet the server
    // takes it with 201.
    auto res = ana()->Put((kResource + "JsonString").c_str(),
                          envelope("Delete", "10.9.9.9", "computador-forjado", record, 4242), "application/json");
    ASSERT_EQ(status(res), 201);
    ASSERT_EQ(status(ana()->Put((kResource + "Cadastro").c_str(), record, "application/json")), 201);

    // The claim is kept as the client's; the server's own columns say who, from where and when.
    auto audit = query("SELECT autor, origem, recebido_em, operacao, ip, nome_computador FROM auditoria");
    ASSERT_EQ(audit.size(), 1u);
    // autor and origem come from the login and the connection, not from anything the envelope
    // says.
    EXPECT_EQ(audit[0][0], "ana");
    EXPECT_EQ(audit[0][1], "127.0.0.1");
    const QDateTime received = QDateTime::fromString(QString::fromStdString(audit[0][2]), Qt::ISODateWithMs);
    ASSERT_TRUE(received.isValid()) << audit[0][2];
    // recebido_em is the server's UTC time with milliseconds, so it must lie within a minute of
    // now.
    EXPECT_LT(std::llabs(received.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // The client's own fields are kept exactly as sent, forged or not.
    EXPECT_EQ(audit[0][3], "Delete");
    EXPECT_EQ(audit[0][4], "10.9.9.9");
    EXPECT_EQ(audit[0][5], "computador-forjado");

    auto stored = query("SELECT autor, origem FROM cadastro");
    ASSERT_EQ(stored.size(), 1u);
    // The stored case carries the same author and origin columns as the audit row.
    EXPECT_EQ(stored[0], (std::vector<std::string>{"ana", "127.0.0.1"}));

    // The log names the login, never the password, the CPF or the body.
    const std::string log = stopAndReadLog();
    // The access log line gives address, login, method, path and status.
    EXPECT_NE(log.find(" 127.0.0.1 ana PUT /datasnap/rest/TwsdmCadastro/Cadastro 201"), std::string::npos) << log;
    // Neither the password, the CPF masked or bare, a fragment of the patient's name nor the
    // envelope's computer name may reach the log.
    for (const char* secret : {kAnaPassword, "529.982.247-25", "52998224725", "Conceição", "computador-forjado"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Three stores, two by Ana and one by the administration login, must leave three whole versions.
TEST_F(AuthorTest, KeepsEveryVersionWithItsAuthor) {
    TCovid19 r = patient(kCpf, kAnaCrm);
    ASSERT_EQ(status(ana()->Put((kResource + "Cadastro").c_str(), json(r), "application/json")), 201);
    r.SetPaciente(QStringLiteral("Segundo Nome"));
    ASSERT_EQ(status(ana()->Post((kResource + "Cadastro/1").c_str(), json(r), "application/json")), 200);
    r.SetPaciente(QStringLiteral("Terceiro Nome"));
    // client() is the administration login, which the history shows as "medico".
    ASSERT_EQ(status(client()->Post((kResource + "Cadastro/1").c_str(), json(r), "application/json")), 200);

    // Each earlier text is there whole, not only the last.
    auto texts = query("SELECT registro FROM cadastro_versao ORDER BY id");
    ASSERT_EQ(texts.size(), 3u);
    // The first version is the record as inserted, before either rename.
    EXPECT_NE(texts[0][0].find("da Concei"), std::string::npos);
    EXPECT_EQ(texts[0][0].find("Nome"), std::string::npos);
    EXPECT_NE(texts[1][0].find("Segundo Nome"), std::string::npos);
    EXPECT_NE(texts[2][0].find("Terceiro Nome"), std::string::npos);

    // The operator's view, under the CPF in either form.
    for (const char* cpf : {"529.982.247-25", "52998224725"}) {
        SCOPED_TRACE(cpf);
        // history finds the case under the masked or the bare CPF.
        auto history = run({QStringLiteral("case"), QStringLiteral("history"), QString::fromUtf8(cpf)});
        ASSERT_EQ(history.code, 0) << history.err;
        QStringList lines = QString::fromStdString(history.out).split(u'\n', Qt::SkipEmptyParts);
        // A header plus one line per version, oldest first.
        ASSERT_EQ(lines.size(), 4) << history.out;
        EXPECT_EQ(lines[0], QStringLiteral("version\tstored_at\tlogin\taddress\toperation"));
        const char* expected[][4] = {{"1", "ana", "127.0.0.1", "insert"},
                                     {"2", "ana", "127.0.0.1", "update"},
                                     {"3", "medico", "127.0.0.1", "update"}};
        QString previous;
        for (int i = 0; i < 3; ++i) {
            QStringList f = lines[i + 1].split(u'\t');
            ASSERT_EQ(f.size(), 5) << lines[i + 1].toStdString();
            EXPECT_EQ(f[0], QString::fromUtf8(expected[i][0]));
            EXPECT_EQ(f[2], QString::fromUtf8(expected[i][1]));
            EXPECT_EQ(f[3], QString::fromUtf8(expected[i][2]));
            EXPECT_EQ(f[4], QString::fromUtf8(expected[i][3]));
            EXPECT_TRUE(QDateTime::fromString(f[1], Qt::ISODateWithMs).isValid()) << f[1].toStdString();
            // Times compare as text, since ISO strings in one format sort like the times they
            // hold; previous starts empty, which every string passes.
            EXPECT_GE(f[1], previous);
            previous = f[1];
        }
    }
    // A CPF with no case exits 1 and prints nothing.
    auto none = run({QStringLiteral("case"), QStringLiteral("history"), QStringLiteral("111.444.777-35")});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.out.empty());
}

// Two patients, each sent as an envelope and a record; Ana's is removed and the other is checked
// untouched.
TEST_F(AuthorTest, RemovesACaseAndItsDataButAuditsTheRemoval) {
    const std::string anas = json(patient(kCpf, kAnaCrm));
    const std::string other = json(patient(QStringLiteral("111.444.777-35")));
    ASSERT_EQ(status(ana()->Put((kResource + "JsonString").c_str(), envelope("Insert", "10.0.0.5", "pc", anas),
                                "application/json")),
              201);
    ASSERT_EQ(status(ana()->Put((kResource + "Cadastro").c_str(), anas, "application/json")), 201);
    ASSERT_EQ(status(client()->Put((kResource + "JsonString").c_str(), envelope("Insert", "10.0.0.6", "pc", other),
                                   "application/json")),
              201);
    ASSERT_EQ(status(client()->Put((kResource + "Cadastro").c_str(), other, "application/json")), 201);
    // Kept to prove the removal leaves the other patient's envelope text unchanged.
    const std::string otherEnvelope = scalar("SELECT texto FROM auditoria WHERE id = 2");

    // The removal is given the bare CPF, though the case was stored masked.
    auto removed = run({QStringLiteral("case"), QStringLiteral("remove"), QStringLiteral("52998224725")});
    ASSERT_EQ(removed.code, 0) << removed.err;

    // Gone for the program and from every table...
    auto res = ana()->Get((kResource + "Cadastro/" + kCpf.toStdString()).c_str());
    ASSERT_TRUE(res);
    // A lookup now answers the empty record, as for a CPF never stored.
    EXPECT_EQ(res->body, "{\"result\":[[" + json(TCovid19{}) + "]]}");
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro_versao WHERE cadastro_id = 1"), "0");
    // No audit text keeps any part of the removed CPF.
    for (const auto& row : query("SELECT texto FROM auditoria"))
        EXPECT_EQ(row[0].find("982.247"), std::string::npos) << row[0];
    // ...while the audit keeps that the envelope came, and who removed the case and when.
    auto audit = query("SELECT operacao, id_covid19, autor, texto FROM auditoria ORDER BY id");
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0][0], "Insert");
    EXPECT_EQ(audit[0][2], "ana");
    // The removed case's envelope keeps its row, operation and author, but its text is emptied.
    EXPECT_TRUE(audit[0][3].empty()) << audit[0][3];
    EXPECT_EQ(audit[2][0], "Remove");
    EXPECT_EQ(audit[2][1], "1");
    // The removal adds its own row, naming case 1, with an author written by the operator command.
    EXPECT_EQ(audit[2][2].rfind("operator ", 0), 0u) << audit[2][2];
    EXPECT_TRUE(audit[2][3].empty());
    // The other patient is untouched.
    EXPECT_EQ(audit[1][3], otherEnvelope);
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro_versao WHERE cadastro_id = 2"), "1");
    EXPECT_EQ(run({QStringLiteral("case"), QStringLiteral("history"), QStringLiteral("111.444.777-35")}).code, 0);

    // Once removed there is nothing left to remove; the CPF can be stored anew.
    EXPECT_EQ(run({QStringLiteral("case"), QStringLiteral("remove"), kCpf}).code, 1);
    // A second removal exits 1, and the CPF is free again, so storing it anew answers 201.
    EXPECT_EQ(status(ana()->Put((kResource + "Cadastro").c_str(), anas, "application/json")), 201);
}

// Records and envelopes have separate limits. A refused body leaves no audit row and no version.
TEST_F(AuthorTest, RefusesBodiesLargerThanARecordOrAnEnvelope) {
    auto sized = [](size_t comment) {
        TCovid19 r = patient(kCpf, kAnaCrm);
        r.SetMedic_conc_coment(QString(static_cast<qsizetype>(comment), u'x'));
        return json(r);
    };
    const std::string big = sized(17 * 1024);
    const std::string fits = sized(12 * 1024);
    ASSERT_LT(fits.size(), 16u * 1024);
    // A record just under the cap whose envelope is over it: every accent is
    // escaped once more inside the envelope.
    const std::string nearCap = [] {
        TCovid19 r = patient(kCpf, kAnaCrm);
        // Each ç grows when the record's JSON is escaped again inside the envelope, so the record
        // stays under 16 KiB while its envelope goes over and must still be taken.
        r.SetMedic_conc_coment(QString(2100, u'ç'));
        return json(r);
    }();
    const std::string nearCapEnvelope = envelope("Insert", "", "", nearCap);
    ASSERT_LT(nearCap.size(), 16u * 1024);
    ASSERT_GT(nearCapEnvelope.size(), 16u * 1024);
    struct Row {
        const char* name;
        const char* method;
        const char* path;
        std::string body;
        int status;
    };
    const Row rows[] = {
        {"record over the cap", "PUT", "Cadastro", big, 413},
        {"change over the cap", "POST", "Cadastro/1", big, 413},
        {"envelope over the cap", "PUT", "JsonString", envelope("Insert", "", "", sized(33 * 1024)), 413},
        {"envelope that fits", "PUT", "JsonString", envelope("Insert", "", "", fits), 201},
        {"envelope of a record near the cap", "PUT", "JsonString", nearCapEnvelope, 201},
        {"record that fits", "PUT", "Cadastro", fits, 201},
        {"change over the cap after it", "POST", "Cadastro/1", big, 413},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = ana();
        const std::string path = kResource + row.path;
        auto res = std::string(row.method) == "PUT" ? c->Put(path.c_str(), row.body, "application/json")
                                                    : c->Post(path.c_str(), row.body, "application/json");
        EXPECT_EQ(status(res), row.status);
    }
    // Only the two envelopes that fit left audit rows, and only the one stored record made a
    // version; the refused change after it altered nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM auditoria"), "2");
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro_versao"), "1");
    // The stored text has exactly the size of the record that fit.
    EXPECT_EQ(scalar("SELECT registro FROM cadastro").size(), fits.size());
}

// Stops the server and remakes the tables in an older shape, with no author columns and no
// cadastro_versao, so the next start must upgrade them.
TEST_F(AuthorTest, UpgradesADatabaseMadeBeforeAuthorsWereKept) {
    m_server->stop();
    {
        auto db = Database::open(m_options.dbPath);
        auto c = db->acquire();
        // The id column is written for whichever backend the fixture runs on, PostgreSQL or
        // SQLite.
        const std::string id = onPostgres() ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                            : "INTEGER PRIMARY KEY AUTOINCREMENT";
        c->exec("DROP TABLE cadastro; DROP TABLE cadastro_versao; DROP TABLE auditoria;");
        c->exec("CREATE TABLE cadastro (id " + id +
                ", cpf_chave TEXT NOT NULL UNIQUE, crm_chave TEXT NOT NULL, registro TEXT NOT NULL, "
                "alterado_em TEXT NOT NULL);"
                "CREATE TABLE auditoria (id " + id +
                ", recebido_em TEXT NOT NULL, operacao TEXT NOT NULL, id_covid19 BIGINT NOT NULL, ip TEXT NOT NULL, "
                "nome_computador TEXT NOT NULL, origem TEXT NOT NULL, texto TEXT NOT NULL);");
        TCovid19 old = patient(kCpf, kAnaCrm);
        old.SetId(1);
        // One case and one audit row as the old schema held them, with a fixed timestamp the
        // history must show.
        c->query("INSERT INTO cadastro (cpf_chave, crm_chave, registro, alterado_em) VALUES (?1, ?2, ?3, ?4)",
                 {std::string("52998224725"), std::string("777-rj"), json(old), std::string("2024-01-02T03:04:05.000Z")});
        c->query("INSERT INTO auditoria (recebido_em, operacao, id_covid19, ip, nome_computador, origem, texto) "
                 "VALUES ('2024-01-02T03:04:05.000Z', 'Insert', 0, '', '', '127.0.0.1', '{}')");
    }
    // Started twice: the second start finds nothing left to do.
    startServer();
    // Started twice: the second start must find the schema already upgraded and change nothing.
    m_server->stop();
    startServer();

    auto history = run({QStringLiteral("case"), QStringLiteral("history"), kCpf});
    EXPECT_EQ(history.code, 0) << history.err;
    // The old case becomes version 1 at its old alterado_em, with "-" for the author and address
    // it never had.
    EXPECT_NE(history.out.find("1\t2024-01-02T03:04:05.000Z\t-\t-\tinsert\n"), std::string::npos) << history.out;
    TCovid19 r = patient(kCpf, kAnaCrm);
    r.SetPaciente(QStringLiteral("Depois da Troca"));
    ASSERT_EQ(status(ana()->Post((kResource + "Cadastro/1").c_str(), json(r), "application/json")), 200);
    ASSERT_EQ(status(ana()->Put((kResource + "JsonString").c_str(), envelope("Update", "", "", json(r), 1),
                                "application/json")),
              201);
    // Ana's change adds a second version beside the one the upgrade made.
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro_versao"), "2");
    EXPECT_EQ(scalar("SELECT autor FROM auditoria WHERE id = 2"), "ana");
    // The audit row from before the upgrade has an empty author; the new envelope names Ana.
    EXPECT_EQ(scalar("SELECT autor FROM auditoria WHERE id = 1"), "");
}
