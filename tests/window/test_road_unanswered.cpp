// A send whose answer never came, or a new case the registry says it already holds:
// the window asks the registry what it now holds and says which is true, stored or
// not, or that it cannot know; never a guess, and no answer lost.

#include "records/json.h"
#include "tests/window/registry_road.h"
#include "tests/window/wait_watcher.h"
#include "ui/wait.h"
#include "tests/window/test_road.h"

namespace {

const QString kIncluido = QStringLiteral("Registro incluído com sucesso!");
const QString kAlterado = QStringLiteral("Registro Alterado com sucesso!");
const QString kSending = QStringLiteral("Enviando os dados…");
const QString kChecking = QStringLiteral("Verificando se o registro foi gravado…");
const QString kNotStored = QStringLiteral("O servidor não respondeu ao envio, e a consulta feita em seguida mostra "
                                          "que o registro não foi gravado.");
const QString kUnknown = QStringLiteral("O servidor não respondeu ao envio, e a consulta para saber se o registro "
                                        "foi gravado também falhou: não se sabe se ele foi gravado.");

ScriptedReply NeverAnswers() {
    ScriptedReply r = Reply(201, "{}");
    r.delayMs = 600000;  // cut short when the server stops
    return r;
}

// What the registry holds under the CPF when it is asked after the write.
enum class Holds {
    WhatWasSent,    // the write was taken
    OlderVersion,   // the record as it was before this change
    Nothing,        // no record under the CPF
    NoAnswer,       // the check gets no answer either
    ServerError,    // the check is answered 503
};

// The last record write in the log, as the registry would store it under `id`.
std::string StoredCopy(const std::vector<LoggedRequest>& log, int id, const char* otherName = nullptr) {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->target.find("/Cadastro") == std::string::npos || it->method == "GET") continue;
        auto record = ParseOrdered(it->body);
        record["id"] = id;
        if (otherName) record["paciente"] = otherName;
        return ScriptedServer::wrap(record.dump());
    }
    return ScriptedServer::wrap("{}");
}

ScriptedReply CheckReply(Holds holds, int id) {
    switch (holds) {
    case Holds::WhatWasSent: {
        ScriptedReply r = Reply(200, "");
        r.makeBody = [id](const std::vector<LoggedRequest>& log) { return StoredCopy(log, id); };
        return r;
    }
    case Holds::OlderVersion: {
        ScriptedReply r = Reply(200, "");
        r.makeBody = [id](const std::vector<LoggedRequest>& log) { return StoredCopy(log, id, "Nome de antes"); };
        return r;
    }
    case Holds::Nothing:
        return Reply(200, ScriptedServer::wrap(ObjectToJsonString(TCovid19{}).toStdString()));
    case Holds::NoAnswer:
        return NeverAnswers();
    case Holds::ServerError:
        return Reply(503, "{}");
    }
    return {};
}

struct UnansweredCase {
    const char* name;
    const char* id;     // "": a new case (PUT), otherwise a change of that record (POST)
    int storedAs;       // the number of the registry's record under the CPF
    int writeStatus;    // 0: the write is never answered; otherwise answered so at once
    Holds holds;
    QString success;    // the success message when the case is found stored
    QString advice;     // otherwise the start of the error box
    QStringList waits;  // the wait windows seen
};

void PrintTo(const UnansweredCase& c, std::ostream* os) { *os << c.name; }

class UnansweredSendTest : public RoadFixture, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(UnansweredSendTest, TheRegistrySaysWhetherTheCaseWasStored) {
    const UnansweredCase& c = GetParam();
    options.replyTimeoutMs = 1200;
    StartReady();
    const bool update = *c.id != 0;
    const std::string write = update ? "Cadastro/" + std::string(c.id) : "Cadastro";
    const std::string method = update ? "POST" : "PUT";
    const std::string check = std::string("Cadastro/") + kCpf;
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource(method, write, c.writeStatus ? Reply(c.writeStatus, "{}") : NeverAnswers());
    server.onResource("GET", check, CheckReply(c.holds, c.storedAs));
    Identify("SP123", QString::fromLatin1(kCpf), QString::fromLatin1(c.id));
    AnswerTheQuestionnaire(*form);
    const WindowPicture before = Picture(form.get());
    WaitWatcher waits(form.get());

    PressSend();
    Settle();

    // The envelope went once; the check is the patient lookup.
    EXPECT_EQ(Targets(), (std::vector<std::string>{"PUT " + Resource("JsonString"), method + " " + Resource(write),
                                                   "GET " + Resource(check)}));
    EXPECT_EQ(waits.texts, c.waits);
    EXPECT_EQ(form->PacienteHeld(), nullptr);
    if (!c.success.isEmpty()) {
        EXPECT_TRUE(Errors().empty()) << Errors().front().message.toStdString();
        EXPECT_EQ(modals.messages(), QStringList{c.success});
        ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
        return;
    }
    const std::vector<ModalSeen> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_EQ(modals.seen().size(), 1);  // no success message
    EXPECT_TRUE(errors[0].message.startsWith(c.advice)) << errors[0].message.toStdString();
    EXPECT_EQ(Differences(before, Picture(form.get()), {QStringLiteral("Memo1")}), "");
    EXPECT_EQ(form->TabControl1->currentIndex(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Road, UnansweredSendTest,
    ::testing::Values(
        UnansweredCase{"NewCaseStoredThenSilent", "", 77, 0, Holds::WhatWasSent, kIncluido, {}, {kSending}},
        UnansweredCase{"ChangeStoredThenSilent", "41", 41, 0, Holds::WhatWasSent, kAlterado, {}, {kSending}},
        UnansweredCase{"NewCaseNeverStored", "", 0, 0, Holds::Nothing, {}, kNotStored, {kSending}},
        UnansweredCase{"ChangeNeverStored", "41", 41, 0, Holds::OlderVersion, {}, kNotStored, {kSending}},
        // The same answers under another number are not this change stored.
        UnansweredCase{"ChangeOfAnotherRecordNumber", "42", 41, 0, Holds::WhatWasSent, {}, kNotStored, {kSending}},
        UnansweredCase{"CheckSilentToo", "", 0, 0, Holds::NoAnswer, {}, kUnknown, {kSending, kChecking}},
        UnansweredCase{"CheckAnswered503", "41", 0, 0, Holds::ServerError, {}, kUnknown, {kSending}},
        // A gateway that gave up waiting for the registry: the write may have been taken.
        UnansweredCase{"GatewayTimeoutAfterStoring", "", 77, 504, Holds::WhatWasSent, kIncluido, {}, {}},
        UnansweredCase{"GatewayTimeoutNothingStored", "41", 41, 504, Holds::OlderVersion, {}, kNotStored, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a new case the registry already holds, against the real registry server ----

class AlreadyStoredTest : public RegistryRoadFixture {
protected:
    void SetUp() override {
        StartAgainstRegistry();
        if (HasFatalFailure()) return;
        w<QCheckBox>("termo_aceite")->setChecked(true);
        modals.clear();
    }

    // The same answers every time, as a physician fills the form again for a send that
    // seemed to have failed.
    void FillCase(const QString& crm) {
        Identify(crm, QString::fromLatin1(kCpf));
        AnswerTheQuestionnaire(*form);
    }
};

struct AlreadyStoredCase {
    const char* name;
    QString crm;         // of the second send
    QString renamed;     // non-empty: the second send changes the patient's name
    QString success;     // the success message; empty: an error box starting with `advice`
    QString advice;
};

void PrintTo(const AlreadyStoredCase& c, std::ostream* os) { *os << c.name; }

class AlreadyStoredCaseTest : public AlreadyStoredTest, public ::testing::WithParamInterface<AlreadyStoredCase> {};

TEST_P(AlreadyStoredCaseTest, ResentNewCaseIsResolvedByLookingItUp) {
    const AlreadyStoredCase& c = GetParam();
    FillCase(QStringLiteral("12345-SP"));
    const QString firstName = w<QLineEdit>("nome_paciente")->text();
    PressSend();
    ASSERT_EQ(modals.messages(), QStringList{kIncluido});
    modals.clear();

    FillCase(c.crm);
    if (!c.renamed.isEmpty()) w<QLineEdit>("nome_paciente")->setText(c.renamed);
    const WindowPicture before = Picture(form.get());
    PressSend();
    Settle();
    EXPECT_EQ(form->PacienteHeld(), nullptr);

    if (!c.success.isEmpty()) {
        EXPECT_TRUE(Errors().empty()) << Errors().front().message.toStdString();
        EXPECT_EQ(modals.messages(), QStringList{c.success});
        ExpectReadyForTheNextPatient(c.crm);
    } else {
        const std::vector<ModalSeen> errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        ASSERT_EQ(modals.seen().size(), 1);
        EXPECT_TRUE(errors[0].message.startsWith(c.advice)) << errors[0].message.toStdString();
        EXPECT_TRUE(errors[0].message.endsWith(QStringLiteral("\n\nHTTP/1.1 409 Conflict.")))
            << errors[0].message.toStdString();
        EXPECT_EQ(Differences(before, Picture(form.get()), {QStringLiteral("Memo1")}), "");
        EXPECT_EQ(form->TabControl1->currentIndex(), 6);
    }
    // Whatever the outcome, the registry keeps the first send's case.
    TRESTSet rest(Settings(registry->url()));
    const std::unique_ptr<TCovid19> stored = rest.GetCadastro(QString::fromLatin1(kCpf)).Record();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetPaciente(), firstName);
    EXPECT_EQ(stored->GetCRM(), QStringLiteral("12345-SP"));
}

INSTANTIATE_TEST_SUITE_P(
    Road, AlreadyStoredCaseTest,
    ::testing::Values(
        AlreadyStoredCase{"SameCaseAgain", QStringLiteral("12345-SP"), {}, kIncluido, {}},
        AlreadyStoredCase{"ChangedCase", QStringLiteral("12345-SP"), QStringLiteral("Maria José"), {},
                          QStringLiteral("Este paciente já tem um registro gravado por você, diferente do que está "
                                         "na tela, e ele não foi alterado.")},
        AlreadyStoredCase{"AnotherPhysician", QStringLiteral("99999-RJ"), {}, {},
                          QStringLiteral("Esse paciente já foi cadastrado por outro médico. Nada foi gravado")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
