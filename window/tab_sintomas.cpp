/*
 * Builds the symptoms page for questions 8 to 13 and keeps two rules on it. Ticking
 * "Assintomático" disables and empties a fixed group of symptom controls, one of which lives on
 * the DMD page; unticking re-enables them. Question 13's "Sim" enables the "qual?" edit. Both
 * rules read the controls' current state rather than the signal's value, and both run through
 * RunGuarded. Because the group reaches uiDmd, the DMD page must be built before this rule can
 * fire.
 */
#include <QCheckBox>
#include <QLineEdit>

#include "ui_dmd.h"
#include "ui/error_guard.h"
#include "ui_sintomas.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {
const QString kQ8 = QStringLiteral("8. O PACIENTE DESENVOLVEU OS SEGUINTES SINTOMAS E CONDIÇÕES");
const QString kQ11 =
    QStringLiteral("11. O QUADRO CLÍNICO DA DOENÇA NEUROLÓGICA DE BASE (ex. EM/ NMO) SE MANTEVE INALTERADO?");
const QString kQ12 = QStringLiteral(
    "12. O PACIENTE APRESENTOU AGRAVAMENTO DE SINTOMAS PRÉVIOS OU SINTOMAS NOVOS TÍPICOS DA DOENÇA DE BASE "
    "(Ex. EM/NMO)?");
const QString kQ13 =
    QStringLiteral("13. O PACIENTE APRESENTOU SINTOMAS NOVOS NÃO TÍPICOS DA DOENÇA DE BASE (ex. EM/ NMO)?");

// What "Assintomático" switches off: the symptom boxes and, on the DMD tab, the
// other drug's description; in the window's component order.
QList<QWidget*> SymptomGroup(const Ui::TabDmd& dmd, const Ui::TabSintomas& ui) {
    // The list is built on each call from both forms, and its order is the order in which the rule
    // walks the controls. It holds check boxes and one line edit. It leaves out boxes such as
    // Est_grip_obito, the treatment and hospital boxes, Est_grip_outros and its text.
    return {dmd.usava_dmd_outros_desc, ui.Est_grip_febre,         ui.Est_grip_calafrio,     ui.est_grip_coriza,
            ui.Est_grip_cefaleia,      ui.est_grip_diarreia,      ui.est_grip_dispneia,     ui.est_grip_fadiga,
            ui.Est_grip_mialgia,       ui.Est_grip_artralgia,     ui.Est_grip_pneumo_s_complic,
            ui.Est_grip_pneumo_grave,  ui.Est_grip_sara,          ui.Est_grip_sepse,        ui.Est_grip_choq_sept,
            ui.Est_grip_disfuncao,     ui.est_grip_saturacao,     ui.est_grip_dor_garganta, ui.est_grip_dor_abdominal,
            ui.Est_grip_tosse_seca,    ui.Est_grip_linfop,        ui.Est_grip_infart_gang};
}

}  // namespace

TabBinding TForm_KLV_Covid19::setupSintomas(QWidget* page) {
    uiSintomas = std::make_unique<Ui::TabSintomas>();
    Ui::TabSintomas& ui = *uiSintomas;
    ui.setupUi(page);
    ApplyFonts(page);

    // Same wrapper as on the diagnosis page: a rule method becomes a slot that calls it through
    // RunGuarded.
    const auto guarded = [this](void (TForm_KLV_Covid19::*rule)()) {
        return [this, rule] { RunGuarded(this, [this, rule] { (this->*rule)(); }); };
    };
    // Connected to toggled, so the rule runs on every change of the box, whether the user or code
    // sets it.
    connect(ui.est_grip_assintomatico, &QCheckBox::toggled, this,
            guarded(&TForm_KLV_Covid19::est_grip_assintomaticoChange));
    // Both buttons of question 13: choosing one answer runs the rule twice, with the same result.
    connect(ui.Sint_novos_nao_tip_doenca_base_sim, &QRadioButton::toggled, this,
            guarded(&TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange));
    // With "Sim" chosen, clicking "Não" untoggles "Sim" and toggles "Não". Both signals reach the
    // rule, each finds "Sim" unchecked, and the edit ends disabled.
    connect(ui.Sint_novos_nao_tip_doenca_base_nao, &QRadioButton::toggled, this,
            guarded(&TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange));
    // Only a key-down handler, shared with the birth-date field; this field has no mask and no
    // exit check.
    SetFieldEvents(ui.Tempo_duracao_covid19, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown});

    using F = Covid19Field;
    // Most symptom boxes are described by question 8 alone; only the "outros" text adds a label of
    // its own.
    const std::vector<FieldBinding> table = {
        {F::Fest_grip_febre, ui.Est_grip_febre, About(kQ8)},
        {F::Fest_grip_calafrio, ui.Est_grip_calafrio, About(kQ8)},
        {F::Fest_grip_artralgia, ui.Est_grip_artralgia, About(kQ8)},
        {F::Fest_grip_mialgia, ui.Est_grip_mialgia, About(kQ8)},
        {F::Fest_grip_tosse_seca, ui.Est_grip_tosse_seca, About(kQ8)},
        {F::Fest_grip_cefaleia, ui.Est_grip_cefaleia, About(kQ8)},
        {F::Fest_grip_obito, ui.Est_grip_obito, About(kQ8)},
        {F::Fest_grip_pneumo_s_complic, ui.Est_grip_pneumo_s_complic, About(kQ8)},
        {F::Fest_grip_pneumo_grave, ui.Est_grip_pneumo_grave, About(kQ8)},
        {F::Fest_grip_sara, ui.Est_grip_sara, About(kQ8)},
        {F::Fest_grip_sepse, ui.Est_grip_sepse, About(kQ8)},
        {F::Fest_grip_choq_sept, ui.Est_grip_choq_sept, About(kQ8)},
        {F::Fest_grip_disfuncao, ui.Est_grip_disfuncao, About(kQ8)},
        {F::Fest_grip_linfop, ui.Est_grip_linfop, About(kQ8)},
        {F::Fest_grip_trat_domic, ui.Est_grip_trat_domic, About(kQ8)},
        {F::Fest_grip_trat_hosp, ui.Est_grip_trat_hosp, About(kQ8)},
        {F::Fest_grip_trat_hosp_uti, ui.Est_grip_trat_hosp_uti, About(kQ8)},
        {F::Fest_grip_doenca_base, ui.Est_grip_doenca_base, About(kQ8)},
        {F::Fest_grip_agrav_doenca, ui.Est_grip_agrav_doenca, About(kQ8)},
        {F::Fest_grip_trat_metilp, ui.Est_grip_trat_metilp, About(kQ8)},
        {F::FEst_grip_infart_gang, ui.Est_grip_infart_gang, About(kQ8)},
        {F::Fest_grip_outros, ui.Est_grip_outros, About(kQ8)},
        {F::Fest_grip_outros_desc, ui.Est_grip_outros_desc, Said("Outros sintomas e condições", kQ8)},
        // "Assintomático" comes after the twenty-three rows above and before the seven
        // boxes below: on a load its rule empties the former and not the latter.
        {F::Fest_grip_assintomatico, ui.est_grip_assintomatico, About(kQ8)},
        {F::Fest_grip_diarreia, ui.est_grip_diarreia, About(kQ8)},
        {F::Fest_grip_coriza, ui.est_grip_coriza, About(kQ8)},
        {F::Fest_grip_dispneia, ui.est_grip_dispneia, About(kQ8)},
        {F::Fest_grip_saturacao, ui.est_grip_saturacao, About(kQ8)},
        {F::Fest_grip_dor_garganta, ui.est_grip_dor_garganta, About(kQ8)},
        {F::Fest_grip_fadiga, ui.est_grip_fadiga, About(kQ8)},
        {F::Fest_grip_dor_abdominal, ui.est_grip_dor_abdominal, About(kQ8)},
        // An empty stored date leaves the control as it was.
        {F::Fdata_ini_sint_grip, ui.data_ini_sint_grip, Said("9. DATA DO INÍCIO DO QUADRO INFECCIOSO"),
         OnLoad::OnlyWhenNotEmpty},
        {F::Ftempo_duracao_covid19, ui.Tempo_duracao_covid19,
         Said("10. QUANTO TEMPO DUROU AS MANIFESTAÇÕES DA INFEÇÃO COVID-19?", "dias")},
        {F::Fquad_clin_doenca_neuro_inalt, {ui.Quad_clin_doenca_neuro_inalt_sim, ui.Quad_clin_doenca_neuro_inalt_nao},
         YesNo("11. Quadro clínico da doença de base inalterado", kQ11)},
        {F::Fagrav_sint_previos_ou_novos_tip_doenca_base,
         {ui.Agrav_sint_previos_ou_novos_tip_doenca_base_sim, ui.Agrav_sint_previos_ou_novos_tip_doenca_base_nao},
         YesNo("12. Agravamento ou sintomas novos típicos da doença de base", kQ12)},
        {F::Fsint_novos_nao_tip_doenca_base,
         {ui.Sint_novos_nao_tip_doenca_base_sim, ui.Sint_novos_nao_tip_doenca_base_nao},
         YesNo("13. Sintomas novos não típicos da doença de base", kQ13)},
        {F::Fsint_novos_nao_tip_doenca_base_qual, ui.Sint_novos_nao_tip_doenca_base_qual,
         Said("13. Sintomas novos não típicos: qual?", kQ13)},
    };
    NameControls(table);
    // Only the clear list of the built binding is replaced below.
    TabBinding tab = InTableOrder(table);
    // The clear goes its own way down the page; what it leaves does not depend on the order.
    tab.clear = {ui.Est_grip_febre, ui.Est_grip_calafrio, ui.Est_grip_artralgia, ui.Est_grip_mialgia,
                 ui.Est_grip_tosse_seca, ui.Est_grip_cefaleia, ui.Est_grip_obito, ui.Est_grip_pneumo_s_complic,
                 ui.Est_grip_pneumo_grave, ui.Est_grip_sara, ui.Est_grip_sepse, ui.Est_grip_choq_sept,
                 ui.Est_grip_disfuncao, ui.Est_grip_linfop, ui.Est_grip_trat_domic, ui.Est_grip_trat_hosp,
                 ui.Est_grip_trat_hosp_uti, ui.Est_grip_doenca_base, ui.Est_grip_agrav_doenca,
                 ui.Est_grip_trat_metilp, ui.Est_grip_infart_gang, ui.est_grip_fadiga, ui.est_grip_dor_garganta,
                 ui.est_grip_dor_abdominal, ui.Est_grip_outros, ui.Est_grip_outros_desc, ui.est_grip_assintomatico,
                 ui.est_grip_diarreia, ui.est_grip_coriza, ui.est_grip_dispneia, ui.est_grip_saturacao,
                 ui.data_ini_sint_grip, ui.Tempo_duracao_covid19, ui.Quad_clin_doenca_neuro_inalt_sim,
                 ui.Quad_clin_doenca_neuro_inalt_nao, ui.Agrav_sint_previos_ou_novos_tip_doenca_base_sim,
                 ui.Agrav_sint_previos_ou_novos_tip_doenca_base_nao, ui.Sint_novos_nao_tip_doenca_base_sim,
                 ui.Sint_novos_nao_tip_doenca_base_nao, ui.Sint_novos_nao_tip_doenca_base_qual};
    return tab;
}

// Rule A: unticking only enables the group again; what ticking took away stays gone.
void TForm_KLV_Covid19::est_grip_assintomaticoChange() {
    // The state is read from the box itself, so the rule gives the same result however it was
    // reached.
    const bool ticked = uiSintomas->est_grip_assintomatico->isChecked();
    // Both uiDmd and uiSintomas must be set, since SymptomGroup dereferences the two forms.
    // Because the group holds usava_dmd_outros_desc, ticking "Assintomático" also clears text
    // typed on the DMD page.
    for (QWidget* w : SymptomGroup(*uiDmd, *uiSintomas)) {
        w->setEnabled(!ticked);
        // While unticked, each control is only re-enabled. While ticked, each is disabled and then
        // emptied: qobject_cast picks the branch, so check boxes are unticked and line edits
        // cleared, and a control of any other type would only be disabled.
        if (!ticked) continue;
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(false);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->clear();
    }
}

// Rule B: "Qual?" is typed in only while question 13 says "Sim"; a disabled field keeps its text.
void TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange() {
    // When neither button is checked, "Sim" reads as unchecked, so the edit is disabled too.
    uiSintomas->Sint_novos_nao_tip_doenca_base_qual->setEnabled(
        uiSintomas->Sint_novos_nao_tip_doenca_base_sim->isChecked());
}
