// "Enviar dados": the two requests of one send, the required CRM and CPF, and
// what every answer of the server (or none) leaves in the window.
#include "records/json.h"
#include "checks/host_identity.h"
#include "tests/window/test_road.h"
#include "ui/messagebox.h"

namespace {

// The two success texts. Which one appears follows only the record request's status: 201 gives the
// first and 200 the second, whatever the operation (see the UpdateAnswered201 case).
const QString kIncluido = QStringLiteral("Registro incluído com sucesso!");
const QString kAlterado = QStringLiteral("Registro Alterado com sucesso!");

// ---- the request log of one send ----

struct SendCase {
    const char* name;
    QString id;               // what the ID edit shows
    std::string recordTarget; // "PUT Cadastro" or "POST Cadastro/57"
    // The status the server gives the record request; it alone decides which success message is
    // shown.
    int recordStatus;
    // The envelope's expected operacao member: "Insert" for an empty ID, "Update" otherwise.
    std::string operacao;
    // The envelope's expected id_covid19: 0 for a new patient, the ID when it reads as a number,
    // and -1 when it does not, as with "5x".
    int idCovid19;
    // The record's own expected id member: 0 when the ID is empty or not a number.
    int recordId;
    QString message;
};

// Lets gtest print a case by its name alone instead of dumping its bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendLogTest : public RoadFixture, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendLogTest, EnvelopeThenRecordWithOneJsonText) {
    const SendCase& c = GetParam();
    StartReady();
    // Splits the case's target at its first space, so "POST Cadastro/57" gives method "POST" and
    // resource "Cadastro/57".
    const std::string method = c.recordTarget.substr(0, c.recordTarget.find(' '));
    const std::string resource = c.recordTarget.substr(c.recordTarget.find(' ') + 1);
    // The envelope is always answered 201, so only the record's status changes from case to case.
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource(method, resource, Reply(c.recordStatus, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf), c.id);
    AnswerTheQuestionnaire(*form);
    // Read after the questionnaire is answered, so the record's paciente member can be checked
    // against what the window showed.
    const QString nome = w<QLineEdit>("nome_paciente")->text();

    // The press is bracketed by two clock readings, so the record's data_ultima_alteracao stamp
    // can be shown to fall inside the press.
    const double before = NowAsDateTime();
    PressSend();
    const double after = NowAsDateTime();

    const std::vector<LoggedRequest> log = server.requests();
    // Exactly two requests, in this order: the envelope PUT, then the record write. ASSERT stops
    // here because the checks below index log[0] and log[1].
    ASSERT_EQ(Targets(), (std::vector<std::string>{"PUT " + Resource("JsonString"), method + " " + Resource(resource)}));
    for (const LoggedRequest& r : log) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(r.header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
        EXPECT_EQ(r.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        EXPECT_EQ(r.header("Accept-Charset"), "UTF-8, *;q=0.8");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }

    // The envelope: its six members in order, a copy of the record inside.
    const auto envelope = ParseOrdered(log[0].body);
    // ParseOrdered keeps the members as written, so this fixes their order as well as their names.
    EXPECT_EQ(MemberNames(envelope),
              (std::vector<std::string>{"id", "jsonstring", "operacao", "ip", "nome_computador", "id_covid19"}));
    // The envelope's own id is 0 in every case; the record's number travels in id_covid19.
    EXPECT_EQ(envelope["id"], 0);
    EXPECT_EQ(envelope["operacao"], c.operacao);
    EXPECT_EQ(envelope["id_covid19"], c.idCovid19);
    EXPECT_EQ(envelope["ip"], GetLocalIP().toStdString());
    EXPECT_EQ(envelope["nome_computador"], GetLocalComputerName().toStdString());
    // The envelope embeds the record as a string member whose text equals the record request's
    // body exactly, and Memo1 shows that same text.
    EXPECT_EQ(envelope["jsonstring"].get<std::string>(), log[1].body);
    EXPECT_EQ(Memo1()->toPlainText().toStdString(), log[1].body);

    // The record: all 132 members in order, what the window showed.
    const auto record = ParseOrdered(log[1].body);
    EXPECT_EQ(MemberNames(record), Covid19MemberNames());
    EXPECT_EQ(record.size(), 132u);
    EXPECT_EQ(record["id"], c.recordId);
    EXPECT_EQ(record["crmuf"], "SP123");
    EXPECT_EQ(record["paciente_cpf"], kCpf);
    EXPECT_EQ(record["paciente"], nome.toStdString());
    EXPECT_EQ(record["termo_aceite"], true);
    EXPECT_EQ(record["servico"], "");
    // Converted to the same kind of value as before and after, so the three can be compared.
    const double stamped = Iso8601ToDateTime(QString::fromStdString(record["data_ultima_alteracao"].get<std::string>()));
    // 86400000 is the number of milliseconds in a day. On day-based values this allows one
    // millisecond on each side of the bracket, so a stamp written with millisecond precision still
    // passes.
    const double ms = 1.0 / 86400000.0;
    EXPECT_GE(stamped, before - ms);
    EXPECT_LE(stamped, after + ms);

    // The message window built by the send.
    ASSERT_EQ(modals.seen().size(), 1) << modals.messages().join(u'|').toStdString();
    const ModalSeen& seen = modals.seen().first();
    EXPECT_EQ(seen.kind, QStringLiteral("message"));
    EXPECT_EQ(seen.title, QStringLiteral("Vaskarol-KLV-Covid19"));
    EXPECT_EQ(seen.message, c.message);
    // A single OK button: the first button is hidden, the second shown.
    EXPECT_FALSE(seen.btn1Visible);
    EXPECT_TRUE(seen.btn2Visible);
    EXPECT_EQ(seen.btn2Text, QStringLiteral("OK"));
    EXPECT_EQ(frmMessageBox, nullptr);  // released after use

    // A completed send clears the window for the next patient and keeps the CRM that was given.
    ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
    EXPECT_EQ(Memo1()->toPlainText().toStdString(), log[1].body);  // the clear keeps it
}

// IdNotANumber: an ID of "5x" is still sent as an update to Cadastro/5x, while the envelope
// carries -1 and the record 0.
INSTANTIATE_TEST_SUITE_P(
    AnyDesktop, SendLogTest,
    ::testing::Values(SendCase{"NewPatient", "", "PUT Cadastro", 201, "Insert", 0, 0, kIncluido},
                      SendCase{"StoredPatient", "57", "POST Cadastro/57", 200, "Update", 57, 57, kAlterado},
                      // The message follows the status alone.
                      SendCase{"UpdateAnswered201", "57", "POST Cadastro/57", 201, "Update", 57, 57, kIncluido},
                      SendCase{"IdNotANumber", "5x", "POST Cadastro/5x", 200, "Update", -1, 0, kAlterado}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- CRM and CPF are required ----

struct RequiredCase {
    const char* name;
    QString crm, cpf;
    // The expected text and title of the warning box.
    QString message, title;
    // The objectName of the line edit expected to hold the focus after the refusal.
    const char* focus;
};

void PrintTo(const RequiredCase& c, std::ostream* os) { *os << c.name; }

class ValidaDadosTest : public RoadFixture, public ::testing::WithParamInterface<RequiredCase> {};

TEST_P(ValidaDadosTest, MessageIdentificationTabFocusAndNoRequest) {
    const RequiredCase& c = GetParam();
    StartReady();
    // Any request would get a 201, so a send that slipped past the check would succeed and show in
    // the request log, which must stay empty.
    server.setDefault(Reply(201, "{}"));
    AnswerTheQuestionnaire(*form);
    Identify(c.crm, c.cpf);
    // Sets the CPF edit and the cancel button as they are with a CPF filled (edit off, cancel on)
    // or empty. The picture taken next then includes them, and the refused send must leave them
    // unchanged.
    w<QLineEdit>("paciente_cpf")->setEnabled(c.cpf.isEmpty());
    w<QPushButton>("btnCancelar")->setEnabled(!c.cpf.isEmpty());
    // The refused send must leave this picture exactly as it was.
    const WindowPicture before = Picture(form.get());

    PressSend();
    // Checked straight after the press, before pending events run, and again after Settle. The
    // focus must be set during the send itself, and nothing queued may move it afterwards.
    EXPECT_EQ(Focused(), w<QLineEdit>(c.focus));  // at once, not after the event
    Settle();
    EXPECT_EQ(Focused(), w<QLineEdit>(c.focus));
    // Only the warning box. Its second button reads "Ok" here, unlike the "OK" of the success box.
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen().first().message, c.message);
    EXPECT_EQ(modals.seen().first().title, c.title);
    EXPECT_FALSE(modals.seen().first().btn1Visible);
    EXPECT_EQ(modals.seen().first().btn2Text, QStringLiteral("Ok"));
    // Tab index 1 is where the CRM and CPF are entered.
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
    EXPECT_TRUE(server.requests().empty());
    // No patient is held after the refusal.
    EXPECT_EQ(form->PacienteHeld(), nullptr);
    EXPECT_EQ(Differences(before, Picture(form.get())), "");
}

const QString kCrmMessage = QStringLiteral("Atenção, informe o CRM!");
const QString kCpfMessage = QStringLiteral("Atenção, informe o CPF!");

// BothEmpty shows the CRM is checked before the CPF. CrmBlanksAndControls shows that blanks, a tab
// and a control character are refused like an empty CRM.
INSTANTIATE_TEST_SUITE_P(
    Road, ValidaDadosTest,
    ::testing::Values(RequiredCase{"CrmEmpty", "", "123.456.789-09", kCrmMessage, "CRM", "crm"},
                      RequiredCase{"CrmBlanksAndControls", QStringLiteral(" \t\u0001 "), "123.456.789-09",
                                   kCrmMessage, "CRM", "crm"},
                      RequiredCase{"CpfEmpty", "SP123", "", kCpfMessage, "CPF", "paciente_cpf"},
                      RequiredCase{"BothEmptyAsksForTheCrmFirst", "", "", kCrmMessage, "CRM", "crm"}),
    [](const auto& info) { return std::string(info.param.name); });

// ValidaDados is called directly: a CRM with a leading blank and a one-digit CPF both pass, and no
// box is shown.
TEST_F(RoadFixture, ValidaDadosTestsOnlyEmptiness) {
    StartReady();
    Identify(QStringLiteral(" x"), QStringLiteral("1"));  // no CPF check here
    EXPECT_TRUE(form->ValidaDados());
    EXPECT_TRUE(modals.seen().isEmpty());
}

// ---- what each answer of the server leaves ----

struct OutcomeCase {
    const char* name;
    // true: the send goes to an address nobody serves, and the two statuses are unused.
    bool serverDown;
    int envelopeStatus;
    // The status of the record write. It is only asked for when the envelope's answer lets the
    // send go on: 201 and 404 do, 503 does not.
    int recordStatus;
    std::vector<std::string> requests;  // of one press
    QString error;                      // the error box's text (its start when down); empty: none
    QString message;                    // the success message; empty: none
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class SendOutcomeTest : public RoadFixture, public ::testing::WithParamInterface<OutcomeCase> {};

// A failed send keeps every answer, the ID, the locked CPF and the tab, so that
// pressing again repeats the whole send; a completed one clears for the next patient.
TEST_P(SendOutcomeTest, ClearsOnlyWhenTheRecordWasTaken) {
    const OutcomeCase& c = GetParam();
    if (c.serverDown) {
        std::string deadUrl;
        {
            ScriptedServer gone;
            deadUrl = gone.baseUrl();
        }
        // Start, not StartReady, so the consent box is ticked here and whatever the start-up
        // showed is cleared.
        Start(deadUrl);
        w<QCheckBox>("termo_aceite")->setChecked(true);
        modals.clear();
    } else {
        StartReady();
        server.onResource("PUT", "JsonString", Reply(c.envelopeStatus, "{}"));
        // Even the 200 and 201 answers carry an error member, and the success cases below still
        // count them as stored.
        server.onResource("POST", "Cadastro/41", Reply(c.recordStatus, "{\"error\":\"x\"}"));
    }
    Identify("SP123", QString::fromLatin1(kCpf), "41");
    AnswerTheQuestionnaire(*form);
    const WindowPicture before = Picture(form.get());

    // A failed case is pressed twice, to show the second press repeats the whole send. After press
    // 2, expected holds c.requests twice, e.g. four entries for kBoth.
    const int presses = c.error.isEmpty() ? 1 : 2;
    for (int press = 1; press <= presses; ++press) {
        SCOPED_TRACE(press);
        PressSend();
        Settle();
        // No patient is held after either press.
        EXPECT_EQ(form->PacienteHeld(), nullptr);
        std::vector<std::string> expected;
        for (int i = 0; i < press; ++i)
            for (const std::string& r : c.requests) expected.push_back(r);
        EXPECT_EQ(Targets(), expected);
        if (c.error.isEmpty()) continue;

        const std::vector<ModalSeen> errors = Errors();
        // One error box per press, and nothing else in the modal log.
        ASSERT_EQ(errors.size(), size_t(press));
        ASSERT_EQ(modals.seen().size(), press);  // nothing but the error box
        // A Portuguese sentence, then the technical line as the transport or the server gave it.
        const QString shown = errors.back().message;
        // The technical part follows the last blank line. For "…\n\nHTTP/1.1 503 Service
        // Unavailable." it is "HTTP/1.1 503 Service Unavailable.". A cut of 0 or -1 means no
        // advice text stands above it.
        const qsizetype cut = shown.lastIndexOf(QStringLiteral("\n\n"));
        ASSERT_GT(cut, 0) << "no advice above the technical line: " << shown.toStdString();
        const QString technical = shown.mid(cut + 2);
        // With the server down, only the start is fixed, because the transport's own wording
        // follows it.
        if (c.serverDown)
            EXPECT_TRUE(technical.startsWith(c.error)) << shown.toStdString();
        else
            EXPECT_EQ(technical, c.error);
        // Memo1 changes only when the record request was made.
        const QSet<QString> memo = {QStringLiteral("Memo1")};
        // Every other widget, including the answers, the ID and the locked CPF, is as it was
        // before the press.
        EXPECT_EQ(Differences(before, Picture(form.get()), memo), "");
        EXPECT_EQ(form->TabControl1->currentIndex(), 6);
        const std::vector<LoggedRequest> log = server.requests();
        // When both requests were made, Memo1 holds the last record body sent. When the send
        // stopped at the envelope or never connected, Memo1 stays empty.
        if (c.requests.size() == 2)
            EXPECT_TRUE(Memo1()->toPlainText().toStdString() == log.back().body);
        else
            EXPECT_EQ(Memo1()->toPlainText(), QString());
    }
    // Success cases: a single message, then a window cleared for the next patient.
    if (!c.message.isEmpty()) {
        EXPECT_EQ(modals.messages(), QStringList{c.message});
        ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
    }
}

// The full targets of a send to record 41 whose envelope was answered, in the order they must be
// made.
const std::vector<std::string> kBoth = {"PUT /datasnap/rest/TwsdmCadastro/JsonString",
                                        "POST /datasnap/rest/TwsdmCadastro/Cadastro/41"};

// An envelope answered 503 stops before the record, while one answered 404 still lets the record
// go and succeed. Every record status other than 200 or 201 here ends in an error box showing its
// status line.
INSTANTIATE_TEST_SUITE_P(
    Road, SendOutcomeTest,
    ::testing::Values(
        OutcomeCase{"ServerDown", true, 0, 0, {}, "REST request failed: ", ""},
        OutcomeCase{"EnvelopeAnswered503StopsBeforeTheRecord", false, 503, 200,
                    {"PUT /datasnap/rest/TwsdmCadastro/JsonString"}, "HTTP/1.1 503 Service Unavailable.", ""},
        OutcomeCase{"RecordAnswered503", false, 201, 503, kBoth, "HTTP/1.1 503 Service Unavailable.", ""},
        OutcomeCase{"RecordAnswered404", false, 201, 404, kBoth, "HTTP/1.1 404 Not Found.", ""},
        OutcomeCase{"RecordAnswered409", false, 201, 409, kBoth, "HTTP/1.1 409 Conflict.", ""},
        OutcomeCase{"RecordAnswered400", false, 201, 400, kBoth, "HTTP/1.1 400 Bad Request.", ""},
        OutcomeCase{"EnvelopeAnswered404Record201", false, 404, 201, kBoth, "", kIncluido},
        OutcomeCase{"EnvelopeAnswered404Record200", false, 404, 200, kBoth, "", kAlterado}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadFixture, RefusedRecordCanBeSentAgainOnceTheCauseIsGone) {
    StartReady();
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(409, "{}"));
    // Two replies for the same write, given in turn: the first record write is refused with 409,
    // and the one after the second press is taken with 201.
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    // Asked after the 409: the record that held the CPF is gone.
    server.onResource("GET", std::string("Cadastro/") + kCpf,
                      Reply(200, ScriptedServer::wrap(ObjectToJsonString(TCovid19{}).toStdString())));
    // No ID, so both writes are new-record PUTs to Cadastro. Only the name is filled, with no
    // questionnaire.
    Identify("SP123", QString::fromLatin1(kCpf));
    w<QLineEdit>("nome_paciente")->setText("Maria");

    PressSend();
    ASSERT_EQ(Errors().size(), 1u);
    // After the 409 the box begins with the refusal sentence, and the typed name stays, so the
    // second press sends it again.
    EXPECT_TRUE(Errors()[0].message.startsWith(QStringLiteral("O servidor recusou o registro e nada foi gravado.")))
        << Errors()[0].message.toStdString();
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Maria"));
    PressSend();
    // Still one error box after the second press, and the last message is the insert message.
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(modals.messages().last(), kIncluido);
    // Five requests: envelope, refused write, the CPF lookup, then envelope and write again. Index
    // 2 is the lookup, and index 4 is the write that was taken, which Memo1 shows.
    ASSERT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(server.requests()[2].method + " " + server.requests()[2].target, "GET " + Resource("Cadastro/") + kCpf);
    EXPECT_EQ(server.requests()[4].body, Memo1()->toPlainText().toStdString());
    EXPECT_EQ(ParseOrdered(server.requests()[4].body)["paciente"], "Maria");
    ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
}

struct RedirectedWriteCase {
    const char* name;
    int status;
    const char* id;  // "": a new record (PUT), otherwise a changed one (POST)
    // The status line expected at the end of the error box, without its final full stop.
    const char* statusLine;
};

class RedirectedWriteTest : public RoadFixture, public ::testing::WithParamInterface<RedirectedWriteCase> {};

// A redirected record write is a refused one: nothing goes to the Location (a 303
// would have become a GET whose 200 read as stored), the answers stay.
TEST_P(RedirectedWriteTest, ReportsTheStatusLineAndSendsNothingElse) {
    const RedirectedWriteCase& c = GetParam();
    StartReady();
    // *c.id is zero for the empty string: "" writes PUT Cadastro, and "41" writes POST
    // Cadastro/41.
    const std::string write = *c.id ? "Cadastro/" + std::string(c.id) : "Cadastro";
    const std::string method = *c.id ? "POST" : "PUT";
    ScriptedReply moved = Reply(c.status, "");
    // The redirect points at Sistema/1, which answers 200, so a client that followed it would see
    // a success.
    moved.headers = {{"Location", server.baseUrl() + Resource("Sistema/1")}};
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource(method, write, moved);
    server.onResource("GET", "Sistema/1", Reply(200, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf), QString::fromLatin1(c.id));
    AnswerTheQuestionnaire(*form);
    const WindowPicture before = Picture(form.get());

    PressSend();
    Settle();
    // Only the envelope and the write: no GET of Sistema/1 follows the redirect.
    EXPECT_EQ(Targets(), (std::vector<std::string>{"PUT " + Resource("JsonString"), method + " " + Resource(write)}));
    const std::vector<ModalSeen> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_EQ(modals.seen().size(), 1);  // no success message
    EXPECT_TRUE(errors[0].message.startsWith(QStringLiteral("O servidor recusou o registro e nada foi gravado.")));
    // The box ends with a blank line, the status line and a full stop, e.g. "\n\nHTTP/1.1 307
    // Temporary Redirect.".
    EXPECT_TRUE(errors[0].message.endsWith(QStringLiteral("\n\n") + QString::fromLatin1(c.statusLine) + u'.'))
        << errors[0].message.toStdString();
    // Only Memo1 may differ, because the record request was made.
    EXPECT_EQ(Differences(before, Picture(form.get()), {QStringLiteral("Memo1")}), "");
    EXPECT_EQ(form->TabControl1->currentIndex(), 6);
}

// Covers both new records (PUT) and changed records (POST), with 303 as well as 307 and 308.
INSTANTIATE_TEST_SUITE_P(
    Road, RedirectedWriteTest,
    ::testing::Values(RedirectedWriteCase{"New307", 307, "", "HTTP/1.1 307 Temporary Redirect"},
                      RedirectedWriteCase{"New303", 303, "", "HTTP/1.1 303 See Other"},
                      RedirectedWriteCase{"Changed303", 303, "41", "HTTP/1.1 303 See Other"},
                      RedirectedWriteCase{"Changed308", 308, "41", "HTTP/1.1 308 Permanent Redirect"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
