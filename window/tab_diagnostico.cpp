#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>

#include "checks/dates.h"
#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "ui_diagnostico.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

// The test details of question 3 are found by tag among all of the window's
// controls; only check boxes, combo boxes and date edits are ever acted on.
bool IsTestTarget(QWidget* w) {
    return qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<TDateEdit*>(w);
}

void Empty(QWidget* w) {
    if (auto* check = qobject_cast<QCheckBox*>(w))
        check->setChecked(false);  // runs that box's own rule when it was ticked
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(-1);
    else if (auto* date = qobject_cast<TDateEdit*>(w))
        date->setText(QString());
}

// The serology and PCR rules: the details of one test follow its box.
void TestDetailRule(QWidget* window, int tag, bool ticked) {
    for (QWidget* w : ControlsWithTag(window, tag)) {
        if (!IsTestTarget(w)) continue;
        w->setEnabled(ticked);
        if (!ticked) Empty(w);
    }
}

QString TrimBlanks(const QString& s) {
    int begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32) ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32) --end;
    return s.mid(begin, end - begin);
}

}  // namespace

TabBinding TForm_KLV_Covid19::setupDiagnostico(QWidget* page) {
    uiDiagnostico = std::make_unique<Ui::TabDiagnostico>();
    Ui::TabDiagnostico& ui = *uiDiagnostico;
    ui.setupUi(page);
    ApplyFonts(page);

    const auto guarded = [this](void (TForm_KLV_Covid19::*rule)()) {
        return [this, rule] { RunGuarded(this, [this, rule] { (this->*rule)(); }); };
    };
    connect(ui.teste_covid_colhida, &QRadioButton::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_colhidaChange));
    connect(ui.teste_covid_nao_realizadp, &QRadioButton::clicked, this,
            guarded(&TForm_KLV_Covid19::teste_covid_colhidaChange));
    connect(ui.teste_covid_sorologia, &QCheckBox::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_sorologiaChange));
    connect(ui.teste_covid_PCR, &QCheckBox::toggled, this, guarded(&TForm_KLV_Covid19::teste_covid_PCRChange));
    SetFieldEvents(ui.data_inicio_doenca_neuro, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                                 .keyUp = [this](QKeyEvent* e) { data_inicio_doenca_neuroKeyUp(e); },
                                                 .exit = [this] { data_inicio_doenca_neuroExit(); }});

    using F = Covid19Field;
    const std::vector<::Binding> table = {
        {BindKind::Radio, F::Fdiagnostico, {"diagnostico_esclerose_multipla", "diagnostico_espectro_deosrdens"}},
        {BindKind::Check, F::Fdiagnostico_outros, {"DiagnosticoOutros"}},
        {BindKind::Edit, F::Fdiagnostico_outros_desc, {"diagnostico_outros_desc"}},
        {BindKind::Edit, F::Fdata_inicio_doenca_neuro, {"data_inicio_doenca_neuro"}},
        {BindKind::Radio, F::Fteste_covid19, {"teste_covid_nao_realizadp", "teste_covid_colhida"}},
        // Each test box before its result and date, so that its rule never empties what the load put in.
        {BindKind::Check, F::Fteste_covid19_sorologia, {"teste_covid_sorologia"}},
        {BindKind::Combo, F::Fteste_covid19_sorologia_resultado, {"teste_covid_sorologia_resultado"}},
        {BindKind::DateEdit, F::Fdata_coleta_covid19_sorologia, {"data_coleta_covid19_sorologia"}},
        {BindKind::Check, F::Fteste_covid19_pcr, {"teste_covid_PCR"}},
        {BindKind::Combo, F::Fteste_covid19_pcr_resultado, {"teste_covid_PCR_resultado"}},
        {BindKind::DateEdit, F::Fdata_coleta_covid19_pcr, {"data_coleta_covid19_pcr"}},
        {BindKind::Edit, F::Fteste_covid19_nao_realizado_obs, {"teste_covid_nao_realizado_obs"}},
        {BindKind::Radio, F::Fvirus_detect_covid19_neg, {"teste_H1N1", "teste_influenzaA", "teste_influenzaB", "teste_outros"}},
        {BindKind::Edit, F::Fvirus_detect_covid19_neg_outros, {"teste_outros_desc"}},
    };
    // The clear unticks both test boxes before it empties their results and dates.
    return {table, table,
            {"diagnostico_esclerose_multipla", "diagnostico_espectro_deosrdens", "DiagnosticoOutros",
             "diagnostico_outros_desc", "data_inicio_doenca_neuro", "teste_covid_nao_realizadp", "teste_covid_colhida",
             "teste_covid_sorologia", "teste_covid_PCR", "teste_covid_sorologia_resultado",
             "data_coleta_covid19_sorologia", "teste_covid_PCR_resultado", "data_coleta_covid19_pcr",
             "teste_covid_nao_realizado_obs", "teste_H1N1", "teste_influenzaA", "teste_influenzaB", "teste_outros",
             "teste_outros_desc"}};
}

void TForm_KLV_Covid19::teste_covid_colhidaChange() {
    const bool colhida = uiDiagnostico->teste_covid_colhida->isChecked();
    // One pass over tags 2 to 4 in the window's component order.
    for (QWidget* w : findChildren<QWidget*>()) {
        const int tag = TagOf(w);
        if (tag < 2 || tag > 4 || !IsTestTarget(w)) continue;
        if (qobject_cast<QCheckBox*>(w)) w->setEnabled(colhida);
        if (!colhida) Empty(w);
    }
}

void TForm_KLV_Covid19::teste_covid_sorologiaChange() {
    TestDetailRule(this, 3, uiDiagnostico->teste_covid_sorologia->isChecked());
}

void TForm_KLV_Covid19::teste_covid_PCRChange() {
    TestDetailRule(this, 4, uiDiagnostico->teste_covid_PCR->isChecked());
}

void TForm_KLV_Covid19::data_inicio_doenca_neuroKeyUp(QKeyEvent*) {
    QLineEdit* edit = uiDiagnostico->data_inicio_doenca_neuro;
    if (edit->text().size() != 2) return;
    edit->setText(edit->text() + u'/');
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
    if (!Isdate(firstDay)) {
        ApplicationShowMessage(QStringLiteral("Data inválida!"), title, QString(), QStringLiteral("Ok"));
        ForceFocus(field);
    } else if (TextToDateTime(firstDay, when) && when > QDateTime::currentDateTime()) {
        ApplicationShowMessage(QStringLiteral("A data não pode ser maior que a data atual!"), title, QString(),
                               QStringLiteral("Ok"));
        ForceFocus(field);
    }
}
