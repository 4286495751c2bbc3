// Loading a stored record into the window and clearing it: the physician check,
// answers that match nothing, a second load, a second clear.
#include <algorithm>

#include "records/json.h"
#include "tests/window/test_road.h"

namespace {

// Adds the CPF lookup on top of RoadFixture: the CPF is left as a person leaves it, and the
// lookups are counted in the server log.
class RoadLoadTest : public RoadFixture {
protected:
    // Leaves the CPF field with a CPF the scripted server answers for, as the user does.
    void LeaveCpf() {
        auto* cpf = w<QLineEdit>("paciente_cpf");
        const size_t before = Lookups();
        // The text is set directly, but the lookup runs only when the field is left, so the focus
        // is moved away by a click.
        cpf->setText(QString::fromLatin1(kCpf));
        Activate();
        LeaveByClicking(cpf, w<QLineEdit>("nome_mae"));
        // The wait ends only when the count grows, so a repeated lookup of the same CPF is told
        // apart from an earlier one.
        ASSERT_TRUE(WaitFor([&] { return Lookups() > before; }));
        Settle();
    }
    // Counts the log entries equal to "GET " plus the Cadastro/<CPF> resource.
    size_t Lookups() const {
        const std::vector<std::string> t = Targets();
        return std::count(t.begin(), t.end(), "GET " + Resource(std::string("Cadastro/") + kCpf));
    }
    // Every later GET of Cadastro/<CPF> is answered with 200 and the record wrapped in the
    // server's envelope.
    void StoreForLookup(const std::string& recordJson) {
        server.onResource("GET", std::string("Cadastro/") + kCpf, Reply(200, ScriptedServer::wrap(recordJson)));
    }
};

TEST_F(RoadLoadTest, SentRecordLoadsBackTheSameWindowTwice) {
    StartReady();
    // Both PUTs are answered with 201, so the send completes and shows its success message.
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    // Leaving the CRM field on the way to another tab looks the physician up.
    server.onResource("GET", "Medico/SP123", Reply(200, ScriptedServer::wrap(R"({"id":7,"crmuf":"SP123"})")));
    form->TabControl1->setCurrentIndex(1);
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerTheQuestionnaire(*form);
    const WindowPicture answered = Picture(form.get());
    PressSend();
    ASSERT_EQ(modals.messages(), QStringList{QStringLiteral("Registro incluído com sucesso!")});
    // Memo1 holds the record text the send built; stored with id 41, it makes the load return
    // exactly what was sent.
    auto stored = ParseOrdered(Memo1()->toPlainText());
    stored["id"] = 41;
    StoreForLookup(stored.dump());

    LeaveCpf();
    const WindowPicture first = Picture(form.get());
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QStringLiteral("41"));
    // What was sent comes back on every tab; only the number is new.
    EXPECT_EQ(Differences(answered, first, {QStringLiteral("ID"), QStringLiteral("Memo1")}), "");

    // The queued answer picks the first button of Cancelar's question.
    modals.enqueue("btn1");  // "Cancelar", "Sim"
    PersonClick(w<QPushButton>("btnCancelar"));
    Settle();
    ASSERT_EQ(w<QLineEdit>("ID")->text(), QString());
    LeaveCpf();
    // The second load must give the same picture as the first, ID 41 included.
    EXPECT_EQ(Differences(first, Picture(form.get())), "");
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

// The stored CRM against the CRM field: only a to z are compared without case.
struct CrmCase {
    const char* name;
    // Typed into the crm field before the load; stored is the CRM in the record, and loaded says
    // whether the load must go through.
    QString field;
    QString stored;
    bool loaded;
};

void PrintTo(const CrmCase& c, std::ostream* os) { *os << c.name; }

class CrmMatchTest : public RoadLoadTest, public ::testing::WithParamInterface<CrmCase> {};

TEST_P(CrmMatchTest, LoadedOrRefused) {
    const CrmCase& c = GetParam();
    StartReady();
    form->TabControl1->setCurrentIndex(1);
    w<QLineEdit>("crm")->setText(c.field);
    // Typed before the load, so a refusal can be seen to leave the user's text alone.
    w<QLineEdit>("nome_paciente")->setText("Digitado antes");
    TCovid19 stored;
    stored.SetId(41);
    stored.SetCRM(c.stored);
    stored.SetPaciente("Maria");
    StoreForLookup(ObjectToJsonString(stored).toStdString());
    LeaveCpf();
    // On a match the record fills the window with no message and locks the CPF.
    if (c.loaded) {
        EXPECT_TRUE(modals.seen().isEmpty());
        EXPECT_EQ(w<QLineEdit>("ID")->text(), QStringLiteral("41"));
        EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Maria"));
        EXPECT_FALSE(w<QLineEdit>("paciente_cpf")->isEnabled());
    } else {
        EXPECT_EQ(modals.messages(), QStringList{QStringLiteral("Esse paciente já foi cadastrado por outro médico.")});
        EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
        EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Digitado antes"));
        EXPECT_TRUE(w<QLineEdit>("paciente_cpf")->isEnabled());
        EXPECT_FALSE(w<QPushButton>("btnCancelar")->isEnabled());
    }
    // The crm field is never overwritten by the stored CRM, whichever way the load goes.
    EXPECT_EQ(w<QLineEdit>("crm")->text(), c.field);
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

// "12345-SP" and "12345-sp" match because only a to z ignore case; "SP-É1" and "sp-é1" differ at
// É, so that pair is refused.
INSTANTIATE_TEST_SUITE_P(
    Road, CrmMatchTest,
    ::testing::Values(CrmCase{"EmptyFieldRefusesAStoredCrm", "", "SP123", false},
                      CrmCase{"EmptyStoredCrmMatchesAnEmptyField", "", "", true},
                      CrmCase{"SmallLettersMatch", "12345-SP", "12345-sp", true},
                      CrmCase{"AccentedLettersMustMatchExactly", QStringLiteral("SP-É1"), QStringLiteral("sp-é1"),
                              false},
                      CrmCase{"PunctuationMustMatchExactly", "12345-SP", "12345 SP", false},
                      CrmCase{"LeadingBlankRefused", "SP123", " SP123", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored answers that equal no item or caption exactly must leave nothing chosen, and the send
// must then carry them as empty.
TEST_F(RoadLoadTest, StoredAnswersMatchingNothingLeaveNoSelectionAndGoOutEmpty) {
    StartReady();
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("POST", "Cadastro/41", Reply(200, "{}"));
    form->TabControl1->setCurrentIndex(1);
    w<QLineEdit>("crm")->setText("SP123");
    // Chosen before the load; the load replaces them with nothing.
    w<QComboBox>("cor_raca")->setCurrentIndex(1);
    w<QRadioButton>("atendido_pelo_sus")->setChecked(true);
    w<QRadioButton>("diagnostico_esclerose_multipla")->setChecked(true);
    TCovid19 stored;
    stored.SetId(41);
    stored.SetCRM("SP123");
    stored.SetCorRaca("Verde");
    // A trailing blank here and lower case on the next line show that a caption must match exactly
    // to be chosen.
    stored.setText(Covid19Field::Fpaciente_atendido_pelo, w<QRadioButton>("atendido_pelo_sus")->text() + " ");
    stored.setText(Covid19Field::Fdiagnostico, w<QRadioButton>("diagnostico_esclerose_multipla")->text().toLower());
    StoreForLookup(ObjectToJsonString(stored).toStdString());
    LeaveCpf();
    ASSERT_EQ(w<QLineEdit>("ID")->text(), QStringLiteral("41"));
    EXPECT_EQ(w<QComboBox>("cor_raca")->currentIndex(), -1);
    EXPECT_FALSE(w<QRadioButton>("atendido_pelo_sus")->isChecked());
    EXPECT_FALSE(w<QRadioButton>("diagnostico_esclerose_multipla")->isChecked());

    // Clearing the log leaves only the send's requests; the second of the two carries the record
    // body.
    server.clearLog();
    PressSend();
    ASSERT_EQ(server.requests().size(), 2u);
    const auto sent = ParseOrdered(server.requests()[1].body);
    // Unmatched answers go out empty rather than as the stored text.
    EXPECT_EQ(sent["cor_raca"], "");
    EXPECT_EQ(sent["paciente_atendido_pelo"], "");
    EXPECT_EQ(sent["diagnostico"], "");
}

// Every answer back to a fresh window's state, physician and consent kept;
// a second clear changes nothing more.
TEST_F(RoadLoadTest, ClearingTwiceGivesTheFreshWindowBothTimes) {
    StartReady();
    w<QLineEdit>("crm")->setText("SP123");
    w<QLineEdit>("medico")->setText("Dra. Ana");
    w<QCheckBox>("medicosus")->setChecked(true);
    // Taken after the physician fields are set, because the clear keeps them.
    const WindowPicture fresh = Picture(form.get());
    AnswerTheQuestionnaire(*form);
    w<QLineEdit>("paciente_cpf")->setText(QString::fromLatin1(kCpf));
    w<QLineEdit>("ID")->setText("41");
    // Set off the rules the clear must undo.
    w<QCheckBox>("est_grip_assintomatico")->setChecked(true);
    w<QRadioButton>("Sint_novos_nao_tip_doenca_base_sim")->setChecked(true);
    ASSERT_NE(Differences(fresh, Picture(form.get())), "");

    // The second round checks that clearing an already cleared window changes nothing.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        form->LimpaTela();
        EXPECT_EQ(Differences(fresh, Picture(form.get())), "");
    }
    // LimpaTela must clear without asking anything.
    EXPECT_TRUE(modals.seen().isEmpty());
}

}  // namespace
