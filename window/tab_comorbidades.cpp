#include "ui_comorbidades.h"
#include "window/form.h"
#include "window/widgets.h"

// Illnesses, habits and concomitant medication: no answer depends on another.
// "Enviar dados" stands here; its click belongs to the send.
TabBinding TForm_KLV_Covid19::setupComorbidades(QWidget* page) {
    uiComorbidades = std::make_unique<Ui::TabComorbidades>();
    uiComorbidades->setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    const std::vector<::Binding> table = {
        {BindKind::Check, F::Fmorb_has, {"morb_has"}},
        {BindKind::Check, F::Fmorb_dm, {"morb_dm"}},
        {BindKind::Check, F::Fmorb_dislipdemia, {"morb_dislipdemia"}},
        {BindKind::Check, F::Fmorb_doenca_cardio, {"morb_doenca_cardio"}},
        {BindKind::Check, F::Fmorb_doenca_cereb, {"morb_doenca_cereb"}},
        {BindKind::Check, F::Fmorb_doenca_pulmonar, {"morb_doenca_pulmonar"}},
        {BindKind::Check, F::Fmorb_doenca_renal, {"morb_doenca_renal"}},
        {BindKind::Check, F::Fmorb_doenca_hepatica, {"morb_doenca_hepatica"}},
        {BindKind::Check, F::Fmorb_imuno, {"morb_imuno"}},
        {BindKind::Check, F::Fmorb_infeccao, {"morb_infeccao"}},
        {BindKind::Check, F::Fmorb_neoplasia, {"morb_neoplasia"}},
        {BindKind::Check, F::Fmorb_outras, {"morb_outras"}},
        {BindKind::Edit, F::Fmorb_outras_qual, {"morb_outras_qual"}},
        {BindKind::Check, F::Fhab_tabagista, {"hab_tabagista"}},
        {BindKind::Check, F::Fhab_ex_tabagista, {"hab_ex_tabagista"}},
        {BindKind::Check, F::Fhab_exercicio_fisico, {"hab_exercicio_fisico"}},
        {BindKind::Check, F::Fhab_sedentario, {"hab_sedentario"}},
        {BindKind::Check, F::Fmedic_conc_anti_hip, {"medic_conc_anti_hip"}},
        {BindKind::Edit, F::Fmedic_conc_anti_hip_qual, {"medic_conc_anti_hip_qual"}},
        {BindKind::Check, F::Fmedic_conc_anti_infl, {"medic_conc_anti_infl"}},
        {BindKind::Edit, F::Fmedic_conc_anti_infl_qual, {"medic_conc_anti_infl_qual"}},
        {BindKind::Memo, F::Fmedic_conc_coment, {"medic_conc_coment"}},
    };
    QStringList clear;
    for (const ::Binding& b : table) clear += b.controls;
    return {table, table, clear};
}
