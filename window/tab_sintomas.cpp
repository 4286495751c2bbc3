#include <QCheckBox>
#include <QLineEdit>

#include "ui/error_guard.h"
#include "ui_sintomas.h"
#include "window/form.h"
#include "window/widgets.h"

TabBinding TForm_KLV_Covid19::setupSintomas(QWidget* page) {
    uiSintomas = std::make_unique<Ui::TabSintomas>();
    Ui::TabSintomas& ui = *uiSintomas;
    ui.setupUi(page);
    ApplyFonts(page);

    const auto guarded = [this](void (TForm_KLV_Covid19::*rule)()) {
        return [this, rule] { RunGuarded(this, [this, rule] { (this->*rule)(); }); };
    };
    connect(ui.est_grip_assintomatico, &QCheckBox::toggled, this,
            guarded(&TForm_KLV_Covid19::est_grip_assintomaticoChange));
    // Both buttons of question 13: choosing one answer runs the rule twice, with the same result.
    connect(ui.Sint_novos_nao_tip_doenca_base_sim, &QRadioButton::toggled, this,
            guarded(&TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange));
    connect(ui.Sint_novos_nao_tip_doenca_base_nao, &QRadioButton::toggled, this,
            guarded(&TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange));
    SetFieldEvents(ui.Tempo_duracao_covid19, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown});

    using F = Covid19Field;
    std::vector<::Binding> table = {
        {BindKind::Check, F::Fest_grip_febre, {"Est_grip_febre"}},
        {BindKind::Check, F::Fest_grip_calafrio, {"Est_grip_calafrio"}},
        {BindKind::Check, F::Fest_grip_artralgia, {"Est_grip_artralgia"}},
        {BindKind::Check, F::Fest_grip_mialgia, {"Est_grip_mialgia"}},
        {BindKind::Check, F::Fest_grip_tosse_seca, {"Est_grip_tosse_seca"}},
        {BindKind::Check, F::Fest_grip_cefaleia, {"Est_grip_cefaleia"}},
        {BindKind::Check, F::Fest_grip_obito, {"Est_grip_obito"}},
        {BindKind::Check, F::Fest_grip_pneumo_s_complic, {"Est_grip_pneumo_s_complic"}},
        {BindKind::Check, F::Fest_grip_pneumo_grave, {"Est_grip_pneumo_grave"}},
        {BindKind::Check, F::Fest_grip_sara, {"Est_grip_sara"}},
        {BindKind::Check, F::Fest_grip_sepse, {"Est_grip_sepse"}},
        {BindKind::Check, F::Fest_grip_choq_sept, {"Est_grip_choq_sept"}},
        {BindKind::Check, F::Fest_grip_disfuncao, {"Est_grip_disfuncao"}},
        {BindKind::Check, F::Fest_grip_linfop, {"Est_grip_linfop"}},
        {BindKind::Check, F::Fest_grip_trat_domic, {"Est_grip_trat_domic"}},
        {BindKind::Check, F::Fest_grip_trat_hosp, {"Est_grip_trat_hosp"}},
        {BindKind::Check, F::Fest_grip_trat_hosp_uti, {"Est_grip_trat_hosp_uti"}},
        {BindKind::Check, F::Fest_grip_doenca_base, {"Est_grip_doenca_base"}},
        {BindKind::Check, F::Fest_grip_agrav_doenca, {"Est_grip_agrav_doenca"}},
        {BindKind::Check, F::Fest_grip_trat_metilp, {"Est_grip_trat_metilp"}},
        {BindKind::Check, F::FEst_grip_infart_gang, {"Est_grip_infart_gang"}},
        {BindKind::Check, F::Fest_grip_outros, {"Est_grip_outros"}},
        {BindKind::Edit, F::Fest_grip_outros_desc, {"Est_grip_outros_desc"}},
        // "Assintomático" comes after the twenty-three rows above and before the seven
        // boxes below: on a load its rule empties the former and not the latter.
        {BindKind::Check, F::Fest_grip_assintomatico, {"est_grip_assintomatico"}},
        {BindKind::Check, F::Fest_grip_diarreia, {"est_grip_diarreia"}},
        {BindKind::Check, F::Fest_grip_coriza, {"est_grip_coriza"}},
        {BindKind::Check, F::Fest_grip_dispneia, {"est_grip_dispneia"}},
        {BindKind::Check, F::Fest_grip_saturacao, {"est_grip_saturacao"}},
        {BindKind::Check, F::Fest_grip_dor_garganta, {"est_grip_dor_garganta"}},
        {BindKind::Check, F::Fest_grip_fadiga, {"est_grip_fadiga"}},
        {BindKind::Check, F::Fest_grip_dor_abdominal, {"est_grip_dor_abdominal"}},
        // An empty stored date leaves the control as it was.
        {BindKind::DateEdit, F::Fdata_ini_sint_grip, {"data_ini_sint_grip"}, true},
        {BindKind::Edit, F::Ftempo_duracao_covid19, {"Tempo_duracao_covid19"}},
        {BindKind::Radio, F::Fquad_clin_doenca_neuro_inalt,
         {"Quad_clin_doenca_neuro_inalt_sim", "Quad_clin_doenca_neuro_inalt_nao"}},
        {BindKind::Radio, F::Fagrav_sint_previos_ou_novos_tip_doenca_base,
         {"Agrav_sint_previos_ou_novos_tip_doenca_base_sim", "Agrav_sint_previos_ou_novos_tip_doenca_base_nao"}},
        {BindKind::Radio, F::Fsint_novos_nao_tip_doenca_base,
         {"Sint_novos_nao_tip_doenca_base_sim", "Sint_novos_nao_tip_doenca_base_nao"}},
        {BindKind::Edit, F::Fsint_novos_nao_tip_doenca_base_qual, {"Sint_novos_nao_tip_doenca_base_qual"}},
    };
    return {table, table,
            {"Est_grip_febre", "Est_grip_calafrio", "Est_grip_artralgia", "Est_grip_mialgia", "Est_grip_tosse_seca",
             "Est_grip_cefaleia", "Est_grip_obito", "Est_grip_pneumo_s_complic", "Est_grip_pneumo_grave",
             "Est_grip_sara", "Est_grip_sepse", "Est_grip_choq_sept", "Est_grip_disfuncao", "Est_grip_linfop",
             "Est_grip_trat_domic", "Est_grip_trat_hosp", "Est_grip_trat_hosp_uti", "Est_grip_doenca_base",
             "Est_grip_agrav_doenca", "Est_grip_trat_metilp", "Est_grip_infart_gang", "est_grip_fadiga",
             "est_grip_dor_garganta", "est_grip_dor_abdominal", "Est_grip_outros", "Est_grip_outros_desc",
             "est_grip_assintomatico", "est_grip_diarreia", "est_grip_coriza", "est_grip_dispneia",
             "est_grip_saturacao", "data_ini_sint_grip", "Tempo_duracao_covid19", "Quad_clin_doenca_neuro_inalt_sim",
             "Quad_clin_doenca_neuro_inalt_nao", "Agrav_sint_previos_ou_novos_tip_doenca_base_sim",
             "Agrav_sint_previos_ou_novos_tip_doenca_base_nao", "Sint_novos_nao_tip_doenca_base_sim",
             "Sint_novos_nao_tip_doenca_base_nao", "Sint_novos_nao_tip_doenca_base_qual"}};
}

// Rule A: the symptom group is whatever carries tag 1 when the rule runs, on any tab.
// Unticking only enables the members again; what ticking took away stays gone.
void TForm_KLV_Covid19::est_grip_assintomaticoChange() {
    const bool ticked = uiSintomas->est_grip_assintomatico->isChecked();
    for (QWidget* w : ControlsWithTag(this, 1)) {
        auto* box = qobject_cast<QCheckBox*>(w);
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (!box && !edit) continue;
        w->setEnabled(!ticked);
        if (!ticked) continue;
        if (box)
            box->setChecked(false);
        else
            edit->clear();
    }
}

// Rule B: "Qual?" is typed in only while question 13 says "Sim"; a disabled field keeps its text.
void TForm_KLV_Covid19::Sint_novos_nao_tip_doenca_base_simChange() {
    uiSintomas->Sint_novos_nao_tip_doenca_base_qual->setEnabled(
        uiSintomas->Sint_novos_nao_tip_doenca_base_sim->isChecked());
}
