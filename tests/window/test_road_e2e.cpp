// The road of one report through the real window against the local registry
// server: a new patient stored, loaded back, changed, and refused to another physician.
#include "localserver/auth.h"
#include "localserver/registry.h"
#include "tests/window/registry_road.h"

namespace {

class RoadEndToEnd : public RegistryRoadFixture {
protected:
    void SetUp() override {
        StartAgainstRegistry([this](LocalServerOptions& options) {
            options.seedDemo = true;
            Prepare(options);
        });
        if (HasFatalFailure()) return;
        PersonClick(w<QCheckBox>("termo_aceite"));
        ASSERT_TRUE(w<QCheckBox>("termo_aceite")->isChecked());
        ClickTab(1);
        ASSERT_EQ(Focused(), w<QLineEdit>("crm"));
    }

    // The database and options before the server starts.
    virtual void Prepare(LocalServerOptions&) {}

    QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }

    // Types into a field as the user does and leaves it by clicking `next`.
    void TypeAndLeave(const char* field, const QString& typed, const char* next) {
        QLineEdit* e = edit(field);
        Activate();
        PersonType(e, typed);
        PersonClick(edit(next));
        Settle();
    }

    // The CPF typed and left; waits until its lookup has locked the field.
    void ChoosePatient() {
        ASSERT_TRUE(edit("paciente_cpf")->isEnabled());
        const qsizetype shown = modals.seen().size();
        TypeAndLeave("paciente_cpf", QStringLiteral("12345678909"), "nome_mae");
        ASSERT_EQ(edit("paciente_cpf")->text(), QString::fromLatin1(kCpf));
        ASSERT_TRUE(WaitFor([&] { return !edit("paciente_cpf")->isEnabled() || modals.seen().size() > shown; }));
        Settle();
    }

    // The CPF of another physician's patient: he is told so, and nothing of it is shown.
    void ChooseAnotherPhysiciansPatient() {
        ChoosePatient();
        ASSERT_TRUE(WaitFor([&] { return Focused() == edit("paciente_cpf"); }));
        EXPECT_EQ(modals.messages(), QStringList{QStringLiteral("Esse paciente já foi cadastrado por outro médico.")});
        EXPECT_TRUE(edit("paciente_cpf")->isEnabled());
        EXPECT_FALSE(w<QPushButton>("btnCancelar")->isEnabled());
        EXPECT_EQ(edit("ID")->text(), QString());
        EXPECT_EQ(edit("nome_paciente")->text(), QString());
    }

    // "Enviar dados"; returns the record text the send put in Memo1.
    QString Send(const QString& expectedMessage) {
        const qsizetype shown = modals.seen().size();
        PressSend();
        EXPECT_EQ(modals.seen().size(), shown + 1);
        if (modals.seen().size() > shown) {
            EXPECT_EQ(modals.seen().last().message, expectedMessage);
        }
        ExpectReadyForTheNextPatient(QStringLiteral("12345-SP"));
        return Memo1()->toPlainText();
    }
};

TEST_F(RoadEndToEnd, NewPatientStoredLoadedBackChangedAndRefusedToAnotherPhysician) {
    // The physician: typed in small letters, shown in capitals, found on the server.
    TypeAndLeave("crm", QStringLiteral("12345-sp"), "paciente_cpf");
    ASSERT_TRUE(WaitFor([&] { return !edit("medico")->text().isEmpty(); }));
    EXPECT_EQ(edit("crm")->text(), QStringLiteral("12345-SP"));
    const WindowPicture physician = Picture(form.get());

    // A new patient: nothing found, every question answered, sent.
    ChoosePatient();
    EXPECT_EQ(edit("ID")->text(), QString());
    EXPECT_TRUE(modals.seen().isEmpty());
    AnswerTheQuestionnaire(*form);
    const WindowPicture answered = Picture(form.get());
    const QString inserted = Send(QStringLiteral("Registro incluído com sucesso!"));
    // The physician's fields stay for the next patient.
    for (const char* name : {"crm", "medico", "medicoemail", "medicotelefone", "qualinstituicao", "medicosus"})
        EXPECT_EQ(Picture(form.get()).value(name), physician.value(name)) << name;

    // The same CPF again: the stored answers on every tab, under the record's number.
    ChoosePatient();
    const QString id = edit("ID")->text();
    ASSERT_GT(id.toInt(), 0) << id.toStdString();
    EXPECT_EQ(Differences(answered, Picture(form.get()), {QStringLiteral("ID"), QStringLiteral("Memo1")}), "");

    // Sent back unchanged as a change: the same record but for its number and time.
    const QString updated = Send(QStringLiteral("Registro Alterado com sucesso!"));
    auto before = ParseOrdered(inserted);
    auto after = ParseOrdered(updated);
    EXPECT_EQ(MemberNames(after), Covid19MemberNames());
    EXPECT_EQ(before["id"], 0);
    EXPECT_EQ(after["id"], id.toInt());
    for (auto* record : {&before, &after}) {
        record->erase("id");
        record->erase("data_ultima_alteracao");
    }
    EXPECT_EQ(before, after);
    EXPECT_EQ(before.size(), 130u);

    // Changed and sent: the change is what comes back.
    ChoosePatient();
    ASSERT_EQ(edit("ID")->text(), id);
    PersonType(edit("nome_paciente"), QStringLiteral("Maria José d'Ávila"));
    ClickTab(6);
    PersonClick(w<QCheckBox>("morb_has"));
    ASSERT_FALSE(w<QCheckBox>("morb_has")->isChecked());
    Send(QStringLiteral("Registro Alterado com sucesso!"));
    ChoosePatient();
    EXPECT_EQ(edit("ID")->text(), id);
    EXPECT_EQ(edit("nome_paciente")->text(), QStringLiteral("Maria José d'Ávila"));
    EXPECT_FALSE(w<QCheckBox>("morb_has")->isChecked());
    EXPECT_EQ(Differences(answered, Picture(form.get()),
                          {QStringLiteral("ID"), QStringLiteral("Memo1"), QStringLiteral("nome_paciente"),
                           QStringLiteral("morb_has")}),
              "");

    // Another physician: nothing of this patient is shown.
    modals.enqueue("btn1");
    PersonClick(w<QPushButton>("btnCancelar"));
    Settle();
    TypeAndLeave("crm", QStringLiteral("99999-RJ"), "paciente_cpf");
    ASSERT_TRUE(WaitFor([&] { return edit("medico")->text().isEmpty(); }));
    modals.clear();
    ASSERT_NO_FATAL_FAILURE(ChooseAnotherPhysiciansPatient());

    // Sent all the same as a new record, the server refuses it: the error is
    // reported and the answers stay.
    PersonType(edit("nome_paciente"), QStringLiteral("Outra"));
    modals.clear();
    PressSend();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors().front().message.endsWith(QStringLiteral("\n\nHTTP/1.1 409 Conflict.")))
        << Errors().front().message.toStdString();
    EXPECT_EQ(edit("nome_paciente")->text(), QStringLiteral("Outra"));
    EXPECT_EQ(edit("paciente_cpf")->text(), QString::fromLatin1(kCpf));
    EXPECT_EQ(form->TabControl1->currentIndex(), 6);
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

}  // namespace

namespace {

// The window logs in with a physician's own account, not the administration's;
// the patient was stored by another physician.
class RoadAsAnotherPhysician : public RoadEndToEnd {
protected:
    void Prepare(LocalServerOptions& options) override {
        options.user = "administracao";
        options.password = "outra senha";
        Registry r(options.dbPath);
        ASSERT_TRUE(r.addAccount({"user", "99999-RJ", HashPassword("secret")}));
        TCovid19 stored;
        stored.SetCRM(QStringLiteral("12345-SP"));
        stored.SetPacienteCpf(QString::fromLatin1(kCpf));
        stored.SetPaciente(QStringLiteral("Paciente de Outro Médico"));
        ASSERT_EQ(r.insertRecord(stored, Caller::administrator()).outcome, Registry::Outcome::Done);
    }
};

}  // namespace

TEST_F(RoadAsAnotherPhysician, IsToldThePatientBelongsToAnotherPhysicianAndSeesNothingOfIt) {
    TypeAndLeave("crm", QStringLiteral("99999-RJ"), "paciente_cpf");
    Settle();
    modals.clear();
    ASSERT_NO_FATAL_FAILURE(ChooseAnotherPhysiciansPatient());
}
