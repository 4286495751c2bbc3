// Identification tab: the masks, the physician lookup, the CPF check and patient lookup,
// and the birth-date and month/year checks on leaving a field.
#include <QDate>

#include "tests/window/window_fixture.h"

namespace {

// One step of typing: a text typed key by key, or one key.
struct Step {
    // Characters sent key by key; when empty, the step presses the key below instead.
    QString text;
    Qt::Key key = Qt::Key_unknown;
};
// Type builds a text step from UTF-8, Press a single-key step with no text.
Step Type(const char* t) { return {QString::fromUtf8(t)}; }
Step Press(Qt::Key k) { return {QString(), k}; }

struct MaskCase {
    const char* name;
    const char* field;
    QString preset;  // text put in by the program first
    std::vector<Step> steps;
    QString expected;
};

class MaskTest : public WindowFixture, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, TypingThroughTheMask) {
    StartReady();
    const MaskCase& c = GetParam();
    // The field data_inicio_doenca_neuro sits on the page at index 2, every other field here on
    // index 1.
    form->TabControl1->setCurrentIndex(c.field == std::string("data_inicio_doenca_neuro") ? 2 : 1);
    auto* edit = w<QLineEdit>(c.field);
    Settle();
    PersonClick(edit);
    // Keys go to the focus widget, so the test stops here if the click did not focus the edit.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // The preset is put in after the focus, as program text rather than typed keys, e.g. "123" for
    // the Shift case.
    edit->setText(c.preset);
    for (const Step& s : c.steps) {
        // A text step types each character; otherwise the one key is pressed.
        if (!s.text.isEmpty())
            PersonKeys(edit, s.text);
        else
            PersonKey(edit, s.key);
    }
    EXPECT_EQ(edit->text(), c.expected);
    // The caret ends after the text, nothing selected.
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_FALSE(edit->hasSelectedText());
}

// Traced: eleven CPF digits gain a dot after the third and sixth and a dash after the ninth; Shift
// on a preset "123" appends the dot; Backspace after "123." removes the dot, and the next digit
// gives "1234" without it; a twelfth digit is kept after the mask, fifteen characters in all. A
// date's slash is put back by Backspace and the text stops at ten characters, a month/year at
// seven; a CRM is shown in capitals.
INSTANTIATE_TEST_SUITE_P(
    Window, MaskTest,
    ::testing::Values(
        MaskCase{"CpfElevenDigits", "paciente_cpf", "", {Type("12345678909")}, "123.456.789-09"},
        MaskCase{"CpfLettersAndBlanksRefused", "paciente_cpf", "", {Type("ab c-./")}, ""},
        MaskCase{"CpfShiftAtThreeAppendsDot", "paciente_cpf", "123", {Press(Qt::Key_Shift)}, "123."},
        MaskCase{"CpfBackspaceAfterDotKeepsItOff", "paciente_cpf", "", {Type("123"), Press(Qt::Key_Backspace), Type("4")}, "1234"},
        MaskCase{"CpfDigitsAfterFourteenStay", "paciente_cpf", "", {Type("123456789091")}, "123.456.789-091"},
        MaskCase{"DateEightDigits", "datanascimento", "", {Type("01011990")}, "01/01/1990"},
        MaskCase{"DateBackspaceAfterSlashPutsItBack", "datanascimento", "", {Type("01"), Press(Qt::Key_Backspace)}, "01/"},
        MaskCase{"DateSecondSlashBack", "datanascimento", "", {Type("0101"), Press(Qt::Key_Backspace)}, "01/01/"},
        MaskCase{"DateLettersRefused", "datanascimento", "", {Type("ab/ ")}, ""},
        MaskCase{"DateNoEleventhCharacter", "datanascimento", "", {Type("010119901")}, "01/01/1990"},
        MaskCase{"MonthYear", "data_inicio_doenca_neuro", "", {Type("122020")}, "12/2020"},
        MaskCase{"MonthYearNoEighthCharacter", "data_inicio_doenca_neuro", "", {Type("1220201")}, "12/2020"},
        MaskCase{"MonthYearBackspaceAfterSlash", "data_inicio_doenca_neuro", "", {Type("03"), Press(Qt::Key_Backspace)}, "03/"},
        MaskCase{"MonthYearLettersAndSlashRefused", "data_inicio_doenca_neuro", "", {Type("a/b")}, ""},
        MaskCase{"CrmUpperCase", "crm", "", {Type("sp12ab")}, "SP12AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- checks on leaving a field ----

struct ExitCase {
    const char* name;
    const char* field;
    // Text put in the field before leaving it, and expected unchanged afterwards.
    QString text;
    QString message;  // empty: none
    // Title expected on the message, empty when none.
    QString title;
};

// Built from the clock so the today, tomorrow, this month and next month cases stay right on any
// day.
QString MonthYear(const QDate& d) { return d.toString(QStringLiteral("MM/yyyy")); }
QString DayMonthYear(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

class ExitCheckTest : public WindowFixture, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCheckTest, MessageAndFocusBack) {
    StartReady();
    const ExitCase& c = GetParam();
    // The month/year field is on the page at index 2, the others on index 1.
    const bool diagnosis = c.field == std::string("data_inicio_doenca_neuro");
    form->TabControl1->setCurrentIndex(diagnosis ? 2 : 1);
    auto* field = w<QLineEdit>(c.field);
    // A field on the same page to click into, so leaving happens within one page.
    auto* elsewhere = w<QLineEdit>(diagnosis ? "diagnostico_outros_desc" : "nome_mae");
    field->setText(c.text);
    LeaveByClicking(field, elsewhere);
    // No message: nothing is shown and the focus stays where the click put it; otherwise the focus
    // comes back to the field and exactly one message shows, with only its second button, "Ok".
    if (c.message.isEmpty()) {
        Settle();
        EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();
        EXPECT_EQ(Focused(), elsewhere);
    } else {
        // Polls until the focus is back, failing if it never returns.
        ASSERT_TRUE(WaitFor([&] { return Focused() == field; }));
        ASSERT_EQ(modals.seen().size(), 1);
        EXPECT_EQ(modals.seen().first().message, c.message);
        EXPECT_EQ(modals.seen().first().title, c.title);
        EXPECT_EQ(modals.seen().first().btn2Text, QStringLiteral("Ok"));
        EXPECT_FALSE(modals.seen().first().btn1Visible);
    }
    EXPECT_EQ(field->text(), c.text);  // never changed by the check
    // None of these checks talks to the server, the CPF check included.
    EXPECT_TRUE(server.requests().empty());
}

const QString kBirth = QStringLiteral("Data de nascimento");
const QString kData = QStringLiteral("Data");

// Traced: "31/02/1990" is no date and tomorrow lies ahead, so both are refused; blanks pass in
// both fields; "03/20" fails on its two-digit year, "13/2020" on month 13, and next month lies
// ahead; "123.456.789-10" is refused as a CPF.
INSTANTIATE_TEST_SUITE_P(
    AnyDesktop, ExitCheckTest,
    ::testing::Values(
        ExitCase{"BirthValid", "datanascimento", "01/01/1990", "", ""},
        // Read day first on every desktop language: no month 15.
        ExitCase{"BirthDayAboveTwelve", "datanascimento", "15/06/1980", "", ""},
        ExitCase{"BirthToday", "datanascimento", DayMonthYear(QDate::currentDate()), "", ""},
        ExitCase{"BirthBlanks", "datanascimento", "   ", "", ""},
        ExitCase{"BirthNotADate", "datanascimento", "31/02/1990", "Data de nascimento inválida!", kBirth},
        ExitCase{"BirthTomorrow", "datanascimento", DayMonthYear(QDate::currentDate().addDays(1)),
                 "A data de nascimento não pode ser maior que a data atual.", kBirth},
        ExitCase{"MonthYearEmpty", "data_inicio_doenca_neuro", "", "", ""},
        ExitCase{"MonthYearBlanks", "data_inicio_doenca_neuro", "  ", "", ""},
        ExitCase{"MonthYearCurrent", "data_inicio_doenca_neuro", MonthYear(QDate::currentDate()), "", ""},
        ExitCase{"MonthYearTwoDigitYear", "data_inicio_doenca_neuro", "03/20", "Data inválida!", kData},
        ExitCase{"MonthYearThirteen", "data_inicio_doenca_neuro", "13/2020", "Data inválida!", kData},
        ExitCase{"MonthYearNext", "data_inicio_doenca_neuro", MonthYear(QDate::currentDate().addMonths(1)),
                 "A data não pode ser maior que a data atual!", kData},
        ExitCase{"CpfInvalid", "paciente_cpf", "123.456.789-10", "CPF Inválido!", "CPF"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- physician lookup ----

struct MedicoCase {
    const char* name;
    QString crm;
    int status;
    std::string json;         // the record's JSON, wrapped as the server does
    std::string target;       // the request expected; empty: none
    QString medico;           // the name shown afterwards
    // Expected state of the medicosus box afterwards.
    bool sus;
    // Whether the focus jumps to paciente_cpf instead of staying on nome_paciente.
    bool focusToCpf;
};

class MedicoTest : public WindowFixture, public ::testing::WithParamInterface<MedicoCase> {};

TEST_P(MedicoTest, LookupOnLeavingCrm) {
    StartReady();
    const MedicoCase& c = GetParam();
    // Every request gets this reply; the status picks the outcome, e.g. 404 for an unknown CRM.
    server.setDefault(Reply(c.status, ScriptedServer::wrap(c.json)));
    form->TabControl1->setCurrentIndex(1);
    // What the fields showed before.
    w<QLineEdit>("medico")->setText("Antes");
    w<QLineEdit>("medicoemail")->setText("antes@x");
    w<QCheckBox>("medicosus")->setChecked(true);
    auto* crm = w<QLineEdit>("crm");
    auto* nome = w<QLineEdit>("nome_paciente");
    // Typed through the CRM mask; each case's CRM is already in capitals, so the text must come
    // back unchanged.
    PersonType(crm, c.crm);
    ASSERT_EQ(crm->text(), c.crm);
    // Clicking the patient's name leaves the CRM field, which starts the lookup.
    PersonClick(nome);
    Settle();
    // With an empty CRM no request may be made; otherwise exactly one GET goes to the expected
    // resource.
    if (c.target.empty()) {
        Settle();
        EXPECT_TRUE(server.requests().empty());
    } else {
        ASSERT_TRUE(WaitFor([&] { return !server.requests().empty(); }));
        Settle();
        EXPECT_EQ(Targets(), std::vector<std::string>{"GET " + Resource(c.target)});
    }
    EXPECT_EQ(w<QLineEdit>("medico")->text(), c.medico);
    EXPECT_EQ(w<QCheckBox>("medicosus")->isChecked(), c.sus);
    // static_cast gives both branches the same pointer type for the comparison.
    EXPECT_EQ(Focused(), c.focusToCpf ? static_cast<QWidget*>(w<QLineEdit>("paciente_cpf")) : nome);
    EXPECT_EQ(crm->text(), c.crm);  // the lookup never changes the CRM
    // Looking up the physician never holds a patient.
    EXPECT_EQ(form->PacienteHeld(), nullptr);
    EXPECT_TRUE(modals.seen().isEmpty());
}

// Traced: KnownWithCrm fills the name and SUS and moves the focus to the CPF; KnownWithoutCrm
// fills the name but, with no crmuf in the record, leaves the focus; an id of 0 empties the fields
// yet moves on; 404 empties them and stays; an empty CRM sends nothing and keeps "Antes" and the
// ticked box; "SP/12" goes out as SP%2F12 in the path.
INSTANTIATE_TEST_SUITE_P(
    Window, MedicoTest,
    ::testing::Values(
        MedicoCase{"KnownWithCrm", "SP123", 200,
                   R"({"id":7,"medico":"Dra. Ana","crmuf":"SP123","medico_email":"a@b","medico_sus":true})",
                   "Medico/SP123", "Dra. Ana", true, true},
        MedicoCase{"KnownWithoutCrm", "SP123", 200, R"({"id":7,"medico":"Dra. Ana","medico_sus":false})",
                   "Medico/SP123", "Dra. Ana", false, false},
        MedicoCase{"CrmWithoutIdEmptiesFieldsButMovesOn", "SP123", 200, R"({"id":0,"medico":"X","crmuf":"SP123"})",
                   "Medico/SP123", "", false, true},
        MedicoCase{"UnknownCrmEmptiesFields", "SP999", 404, R"({"error":"none"})", "Medico/SP999", "", false, false},
        MedicoCase{"EmptyCrmNoRequest", "", 200, R"({"id":7,"medico":"X","crmuf":"Y"})", "", "Antes", true, false},
        MedicoCase{"SlashIsEncoded", "SP/12", 200, R"({"id":3,"medico":"Dr. B","crmuf":"SP/12"})", "Medico/SP%2F12",
                   "Dr. B", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 503 from the physician lookup shows an error message, leaves "Antes" in place and holds no
// patient.
TEST_F(WindowFixture, MedicoLookupFailingKeepsFieldsAndReportsTheError) {
    StartReady();
    server.setDefault(Reply(503, "busy"));
    form->TabControl1->setCurrentIndex(1);
    w<QLineEdit>("medico")->setText("Antes");
    auto* crm = w<QLineEdit>("crm");
    auto* nome = w<QLineEdit>("nome_paciente");
    PersonType(crm, "SP1");
    PersonClick(nome);
    Settle();
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
    EXPECT_EQ(modals.seen().first().kind, QStringLiteral("error"));
    EXPECT_EQ(w<QLineEdit>("medico")->text(), QStringLiteral("Antes"));
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

// ---- CPF check and patient lookup ----

class CpfTest : public WindowFixture {
protected:
    // Every test starts on the identification page with physician SP123 and a typed name, so loads
    // can be compared with the record's crmuf and the name shows whether it was overwritten.
    void SetUp() override {
        StartReady();
        form->TabControl1->setCurrentIndex(1);
        w<QLineEdit>("crm")->setText("SP123");
        w<QLineEdit>("nome_paciente")->setText("Digitado antes");
    }
    // Leaves the CPF field with a valid CPF and waits until the lookup has run.
    void LeaveWithValidCpf() {
        auto* cpf = w<QLineEdit>("paciente_cpf");
        // 99 in ID shows whether the lookup clears it.
        w<QLineEdit>("ID")->setText("99");
        PersonType(cpf, "12345678909");
        // The typed digits come back masked, and the request path uses this masked form.
        ASSERT_EQ(cpf->text(), "123.456.789-09");
        PersonClick(w<QLineEdit>("nome_mae"));
        Settle();
        // Polls until the request arrives, then settles so the reply is handled before the checks.
        ASSERT_TRUE(WaitFor([&] { return !server.requests().empty(); }));
        Settle();
        EXPECT_EQ(Targets(), std::vector<std::string>{"GET " + Resource("Cadastro/123.456.789-09")});
    }
    // The state a chosen patient leaves: CPF locked, Cancelar enabled and no patient held.
    void ExpectPatientChosen() {
        EXPECT_FALSE(w<QLineEdit>("paciente_cpf")->isEnabled());
        EXPECT_TRUE(w<QPushButton>("btnCancelar")->isEnabled());
        EXPECT_EQ(form->PacienteHeld(), nullptr);
    }
};

TEST_F(CpfTest, ValidAndUnknownLocksTheCpfAndChangesNothingElse) {
    // Traced: a 404 locks the CPF, empties ID from 99, keeps the typed name and shows no message.
    server.setDefault(Reply(404, R"({"error":"not found"})"));
    LeaveWithValidCpf();
    ExpectPatientChosen();
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Digitado antes"));
    EXPECT_TRUE(modals.seen().isEmpty());
}

TEST_F(CpfTest, LookupFailingWith503KeepsTheCpfLocked) {
    // Even with the server failing, the error message shows and the CPF stays locked with ID
    // emptied.
    server.setDefault(Reply(503, "busy"));
    LeaveWithValidCpf();
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
    EXPECT_EQ(modals.seen().first().kind, QStringLiteral("error"));
    ExpectPatientChosen();
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
}

TEST_F(CpfTest, SamePhysicianInSmallLettersLoadsTheRecord) {
    // Traced: crmuf "sp123" matches SP123 in any letter case, so the record loads:
    // "amarela/asiática " selects cor_raca index 3, "sp" shows as SP, "sus" leaves the radio
    // unchecked, "Não" checks the TAVORE no answer, and the record's physician name is not loaded.
    server.setDefault(Reply(200, ScriptedServer::wrap(
        R"({"id":41,"crmuf":"sp123","paciente":"Maria","cor_raca":"amarela/asiática ","paciente_uf_moradia":"sp","paciente_atendido_pelo":"sus","paciente_tavore":"Não","medico":"Outro nome"})")));
    LeaveWithValidCpf();
    ExpectPatientChosen();
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QStringLiteral("41"));
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Maria"));
    EXPECT_EQ(w<QComboBox>("cor_raca")->currentIndex(), 3);
    EXPECT_EQ(w<QComboBox>("paciente_estado_moradia")->currentText(), QStringLiteral("SP"));
    EXPECT_FALSE(w<QRadioButton>("atendido_pelo_sus")->isChecked());  // radio captions match exactly
    EXPECT_TRUE(w<QRadioButton>("paciente_tavore_nao")->isChecked());
    EXPECT_EQ(w<QLineEdit>("medico")->text(), QString());  // the physician's fields are never loaded
    EXPECT_TRUE(modals.seen().isEmpty());
}

TEST_F(CpfTest, AnotherPhysicianIsRefused) {
    // The trailing blank after SP123 makes it another physician's record.
    server.setDefault(Reply(200, ScriptedServer::wrap(R"({"id":41,"crmuf":"SP123 ","paciente":"Maria"})")));
    LeaveWithValidCpf();
    ASSERT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("paciente_cpf"); }));
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen().first().message, QStringLiteral("Esse paciente já foi cadastrado por outro médico."));
    EXPECT_EQ(modals.seen().first().title, QStringLiteral("Paciente"));
    // Refused: the CPF is editable again, Cancelar disabled, ID emptied and nothing of the record
    // loaded.
    EXPECT_TRUE(w<QLineEdit>("paciente_cpf")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btnCancelar")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Digitado antes"));
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

TEST_F(CpfTest, InvalidCpfStaysEditableAndMakesNoRequest) {
    auto* cpf = w<QLineEdit>("paciente_cpf");
    w<QLineEdit>("ID")->setText("99");
    // Masked like a valid CPF but refused by the check: one message, the focus back, no request,
    // and ID emptied from 99.
    PersonType(cpf, "12345678910");
    ASSERT_EQ(cpf->text(), "123.456.789-10");
    PersonClick(w<QLineEdit>("nome_mae"));
    Settle();
    ASSERT_TRUE(WaitFor([&] { return Focused() == cpf; }));
    EXPECT_EQ(modals.messages(), QStringList{QStringLiteral("CPF Inválido!")});
    EXPECT_TRUE(cpf->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btnCancelar")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CpfTest, EmptyCpfDoesNothing) {
    auto* cpf = w<QLineEdit>("paciente_cpf");
    w<QLineEdit>("ID")->setText("99");
    // Leaving an empty CPF shows nothing, keeps ID at 99 and sends no request.
    LeaveByClicking(cpf, w<QLineEdit>("nome_mae"));
    Settle();
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QStringLiteral("99"));
    EXPECT_TRUE(server.requests().empty());
    // PesquisaPaciente with an empty CPF returns 0 without a request.
    EXPECT_EQ(form->PesquisaPaciente(QString()), 0);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// A Cancelar case: the modal answer queued and whether the patient is cleared.
struct CancelCase {
    const char* name;
    // Answer given to the confirmation: "btn1", "btn2" or "close".
    const char* answer;
    bool cleared;
};

class CancelTest : public CpfTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelarAsksAndClearsOnlyOnSim) {
    // A 404 leaves the patient chosen with nothing loaded, so Cancelar is enabled.
    server.setDefault(Reply(404, R"({"error":"not found"})"));
    LeaveWithValidCpf();
    // Ticked after the lookup, to show that no clear unticks it.
    w<QCheckBox>("medicosus")->setChecked(true);
    // Queued before the click so the confirmation gets this answer.
    modals.enqueue(GetParam().answer);
    PersonClick(w<QPushButton>("btnCancelar"));
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
    Settle();
    const ModalSeen& seen = modals.seen().first();
    EXPECT_EQ(seen.title, QStringLiteral("Vaskarol-KLV-Covid19"));
    EXPECT_EQ(seen.message, QStringLiteral("Deseja cancelar as alterações?"));
    EXPECT_EQ(seen.btn1Text, QStringLiteral("Sim"));
    EXPECT_EQ(seen.btn2Text, QStringLiteral("Não"));
    const bool cleared = GetParam().cleared;
    // Only "Sim" empties the name and CPF, re-enables and focuses the CPF and disables Cancelar;
    // "Não" and closing the box keep everything.
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), cleared ? QString() : QStringLiteral("Digitado antes"));
    EXPECT_EQ(w<QLineEdit>("paciente_cpf")->text(), cleared ? QString() : QStringLiteral("123.456.789-09"));
    EXPECT_EQ(w<QLineEdit>("paciente_cpf")->isEnabled(), cleared);
    EXPECT_EQ(w<QPushButton>("btnCancelar")->isEnabled(), !cleared);
    if (cleared) {
        EXPECT_EQ(Focused(), w<QLineEdit>("paciente_cpf"));
    }
    // Kept by every clear: the physician and the consent.
    EXPECT_EQ(w<QLineEdit>("crm")->text(), QStringLiteral("SP123"));
    EXPECT_TRUE(w<QCheckBox>("medicosus")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("termo_aceite")->isChecked());
    // The page stays the identification page, index 1.
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Window, CancelTest,
                         ::testing::Values(CancelCase{"Sim", "btn1", true}, CancelCase{"Nao", "btn2", false},
                                           CancelCase{"Closed", "close", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
