/*
 * Builds the diagnosis page and keeps its COVID-19 test answers consistent. The sample answer of
 * question 3 enables or disables the serology and PCR boxes, and each box in turn enables or
 * empties its own result and collection date, so a change cascades from sample to box to details.
 * Both steps share the CovidTest triples from CovidTests, whose index 0 is serology and index 1 is
 * PCR. The start-of-illness field takes month/year text, gains a slash as it is typed and is
 * checked when focus leaves it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <array>

#include "checks/text.h"
#include "checks/dates.h"
#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "ui_diagnostico.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

const QString kQ1 = QStringLiteral("1. DIAGNÓSTICO");
const QString kQ3 = QStringLiteral("3. O TESTE PARA COVID19 FOI");
const QString kQ4 = QStringLiteral("4. Se o teste foi Negativo para COVID19, qual foi o vírus detectado no painel?");

// One COVID-19 test of question 3: its box, and the result and collection date
// that follow the box.
struct CovidTest {
    QCheckBox* box;
    QComboBox* result;
    TDateEdit* date;
};

// The serology test, then the PCR test, in the window's component order.
std::array<CovidTest, 2> CovidTests(const Ui::TabDiagnostico& ui) {
    // The array is built afresh from the form on each call and holds no state; the serology and
    // PCR handlers rely on this order when they index it.
    return {{{ui.teste_covid_sorologia, ui.teste_covid_sorologia_resultado, ui.data_coleta_covid19_sorologia},
             {ui.teste_covid_PCR, ui.teste_covid_PCR_resultado, ui.data_coleta_covid19_pcr}}};
}

// Unlike TestDetailRule, this empties the details without touching their enabled state; an index
// of -1 leaves the combo box with no selection.
void EmptyDetails(const CovidTest& test) {
    test.result->setCurrentIndex(-1);
    test.date->setText(QString());
}

// The serology and PCR rules: the details of one test follow its box.
void TestDetailRule(const CovidTest& test) {
    const bool ticked = test.box->isChecked();
    test.result->setEnabled(ticked);
    // Emptying happens only on unticking: ticking just enables, so a result and date already
    // chosen are not reset.
    if (!ticked) test.result->setCurrentIndex(-1);
    test.date->setEnabled(ticked);
    if (!ticked) test.date->setText(QString());
}

}  // namespace

TabBinding TForm_KLV_Covid19::setupDiagnostico(QWidget* page) {
    uiDiagnostico = std::make_unique<Ui::TabDiagnostico>();
    Ui::TabDiagnostico& ui = *uiDiagnostico;
    ui.setupUi(page);
    ApplyFonts(page);

    // Turns a rule method into a slot that runs it through RunGuarded instead of calling it
    // directly; the same wrapper serves the connections below.
    const auto guarded = [this](void (TForm_KLV_Covid19::*rule)()) {
        return [this, rule] { RunGuarded(this, [this, rule] { (this->*rule)(); }); };
    };
    // The sample rule reads only teste_covid_colhida, so it runs whenever that button toggles,
    // either way, and also when "não realizado" is clicked.
    connect(ui.teste_covid_colhida, &QRadioButton::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_colhidaChange));
    connect(ui.teste_covid_nao_realizadp, &QRadioButton::clicked, this,
            guarded(&TForm_KLV_Covid19::teste_covid_colhidaChange));
    connect(ui.teste_covid_sorologia, &QCheckBox::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_sorologiaChange));
    connect(ui.teste_covid_PCR, &QCheckBox::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_PCRChange));
    // The month/year field shares the birth-date key-down handler and has its own key-up mask and
    // exit check.
    SetFieldEvents(ui.data_inicio_doenca_neuro, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                                 .keyUp = [this](QKeyEvent* e) { data_inicio_doenca_neuroKeyUp(e); },
                                                 .exit = [this] { data_inicio_doenca_neuroExit(); }});

    using F = Covid19Field;
    const std::vector<FieldBinding> table = {
        {F::Fdiagnostico, {ui.diagnostico_esclerose_multipla, ui.diagnostico_espectro_deosrdens}, About(kQ1)},
        {F::Fdiagnostico_outros, ui.DiagnosticoOutros, About(kQ1)},
        {F::Fdiagnostico_outros_desc, ui.diagnostico_outros_desc, Said("Outro diagnóstico", kQ1)},
        {F::Fdata_inicio_doenca_neuro, ui.data_inicio_doenca_neuro,
         Said("2. DATA DO INÍCIO DA DOENÇA NEUROLÓGICA", "Mês/Ano")},
        {F::Fteste_covid19, {ui.teste_covid_nao_realizadp, ui.teste_covid_colhida}, About(kQ3)},
        // Each test box before its result and date, so that its rule never empties what the load put in.
        {F::Fteste_covid19_sorologia, ui.teste_covid_sorologia, About(kQ3)},
        {F::Fteste_covid19_sorologia_resultado, ui.teste_covid_sorologia_resultado,
         Said("Resultado da sorologia", kQ3)},
        {F::Fdata_coleta_covid19_sorologia, ui.data_coleta_covid19_sorologia, Said("Data da coleta da sorologia", kQ3)},
        {F::Fteste_covid19_pcr, ui.teste_covid_PCR, About(kQ3)},
        {F::Fteste_covid19_pcr_resultado, ui.teste_covid_PCR_resultado, Said("Resultado do PCR", kQ3)},
        {F::Fdata_coleta_covid19_pcr, ui.data_coleta_covid19_pcr, Said("Data da coleta do PCR", kQ3)},
        {F::Fteste_covid19_nao_realizado_obs, ui.teste_covid_nao_realizado_obs, Said("Observação", kQ3)},
        {F::Fvirus_detect_covid19_neg, {ui.teste_H1N1, ui.teste_influenzaA, ui.teste_influenzaB, ui.teste_outros},
         About(kQ4)},
        {F::Fvirus_detect_covid19_neg_outros, ui.teste_outros_desc, Said("Outro vírus detectado", kQ4)},
    };
    NameControls(table);
    TabBinding tab = InTableOrder(table);
    // The clear unticks both test boxes before it empties their results and dates.
    tab.clear = {ui.diagnostico_esclerose_multipla, ui.diagnostico_espectro_deosrdens, ui.DiagnosticoOutros,
                 ui.diagnostico_outros_desc, ui.data_inicio_doenca_neuro, ui.teste_covid_nao_realizadp,
                 ui.teste_covid_colhida, ui.teste_covid_sorologia, ui.teste_covid_PCR,
                 ui.teste_covid_sorologia_resultado, ui.data_coleta_covid19_sorologia, ui.teste_covid_PCR_resultado,
                 ui.data_coleta_covid19_pcr, ui.teste_covid_nao_realizado_obs, ui.teste_H1N1, ui.teste_influenzaA,
                 ui.teste_influenzaB, ui.teste_outros, ui.teste_outros_desc};
    return tab;
}

// The sample rule: the test boxes are offered only for a collected sample;
// otherwise both tests are unticked and their details emptied.
void TForm_KLV_Covid19::teste_covid_colhidaChange() {
    const bool colhida = uiDiagnostico->teste_covid_colhida->isChecked();
    for (const CovidTest& test : CovidTests(*uiDiagnostico)) {
        test.box->setEnabled(colhida);
        // With a collected sample the boxes are only enabled; their ticks and details are left as
        // they are.
        if (colhida) continue;
        test.box->setChecked(false);  // runs that box's own rule when it was ticked
        // setChecked(false) emits toggled only when the box was ticked, so for a box that was
        // already unticked this call is what empties its result and date.
        EmptyDetails(test);
    }
}

void TForm_KLV_Covid19::teste_covid_sorologiaChange() { TestDetailRule(CovidTests(*uiDiagnostico)[0]); }

void TForm_KLV_Covid19::teste_covid_PCRChange() { TestDetailRule(CovidTests(*uiDiagnostico)[1]); }

void TForm_KLV_Covid19::data_inicio_doenca_neuroKeyUp(QKeyEvent*) {
    QLineEdit* edit = uiDiagnostico->data_inicio_doenca_neuro;
    // Acts only when the text is exactly two characters long: typing "03" turns it into "03/",
    // with the caret after the slash. Any other length leaves the text alone.
    if (edit->text().size() != 2) return;
    edit->setText(edit->text() + u'/');
    // Clearing the selection and moving the caret to the end lets the next digit follow the slash
    // instead of replacing the text.
    edit->deselect();
    edit->setCursorPosition(edit->text().size());
}

void TForm_KLV_Covid19::data_inicio_doenca_neuroExit() {
    QLineEdit* field = uiDiagnostico->data_inicio_doenca_neuro;
    const QString entry = TrimBlanks(field->text());
    if (entry.isEmpty()) return;
    // Month and year are checked as the first day of that month; the text itself is kept.
    const QString firstDay = QStringLiteral("01/") + entry;
    const QString title = QStringLiteral("Data");
    QDateTime when;
    // For example, "03/2020" is checked as "01/03/2020". An unreadable date is reported first, and
    // the future check runs only for a date that Isdate accepts.
    if (!Isdate(firstDay)) {
        ApplicationShowMessage(QStringLiteral("Data inválida!"), title, QString(), QStringLiteral("Ok"));
        ForceFocus(field);
    } else if (TextToDateTime(firstDay, when) && when > QDateTime::currentDateTime()) {
        ApplicationShowMessage(QStringLiteral("A data não pode ser maior que a data atual!"), title, QString(),
                               QStringLiteral("Ok"));
        ForceFocus(field);
    }
}
