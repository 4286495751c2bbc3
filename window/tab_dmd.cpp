#include "ui_dmd.h"
#include "window/form.h"
#include "window/widgets.h"

// The DMD tab has no rules of its own; its description edit carries tag 1 and so
// belongs to the symptom group that "Assintomático" switches off.
TabBinding TForm_KLV_Covid19::setupDmd(QWidget* page) {
    uiDmd = std::make_unique<Ui::TabDmd>();
    uiDmd->setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    const std::vector<::Binding> table = {
        {BindKind::Radio, F::Fusava_dmd, {"usava_dmd_sim", "usava_dmd_nao"}},
        {BindKind::Check, F::Fusava_dmd_acet_glat, {"usava_dmd_acet_glat"}},
        {BindKind::Check, F::Fusava_dmd_alemt, {"usava_dmd_alemt"}},
        {BindKind::Check, F::Fusava_dmd_beta_im, {"usava_dmd_beta_im"}},
        {BindKind::Check, F::Fusava_dmd_beta_sc, {"usava_dmd_beta_sc"}},
        {BindKind::Check, F::Fusava_dmd_imunog, {"usava_dmd_imunog"}},
        {BindKind::Check, F::Fusava_dmd_azatioprina, {"usava_dmd_azatioprina"}},
        {BindKind::Check, F::Fusava_dmd_fingol, {"usava_dmd_fingol"}},
        {BindKind::Check, F::Fusava_dmd_metilp, {"usava_dmd_metilp"}},
        {BindKind::Check, F::Fusava_dmd_micof_mof, {"usava_dmd_micof_mof"}},
        {BindKind::Check, F::Fusava_dmd_nataliz, {"usava_dmd_nataliz"}},
        {BindKind::Check, F::Fusava_dmd_plasm, {"usava_dmd_plasm"}},
        {BindKind::Check, F::Fusava_dmd_predn, {"usava_dmd_predn"}},
        {BindKind::Check, F::Fusava_dmd_tecf, {"usava_dmd_tecf"}},
        {BindKind::Check, F::Fusava_dmd_terif, {"usava_dmd_terif"}},
        {BindKind::Check, F::Fusava_dmd_ritux, {"usava_dmd_ritux"}},
        {BindKind::Check, F::Fusava_dmd_outros, {"usava_dmd_outros"}},
        {BindKind::Check, F::Fusava_dmd_vitamina_d, {"usava_dmd_vitamina_D"}},
        {BindKind::Check, F::Fusava_dmd_ocrevus, {"usava_dmd_ocrevus"}},
        {BindKind::Edit, F::Fusava_dmd_outros_desc, {"usava_dmd_outros_desc"}},
        {BindKind::Radio, F::Fdmd_mantida_periodo_epid, {"Dmd_mantida_periodo_epid_sim", "Dmd_mantida_periodo_epi_nao"}},
        {BindKind::Radio, F::Fdmd_suspensa_est_grip, {"dmd_suspensa_est_grip_sim", "dmd_suspensa_est_grip_nao"}},
    };
    // The clear takes "Outros" after the other drug boxes; no order has an effect on this tab.
    return {table, table,
            {"usava_dmd_sim", "usava_dmd_nao", "usava_dmd_acet_glat", "usava_dmd_alemt", "usava_dmd_beta_im",
             "usava_dmd_beta_sc", "usava_dmd_imunog", "usava_dmd_azatioprina", "usava_dmd_fingol", "usava_dmd_metilp",
             "usava_dmd_micof_mof", "usava_dmd_nataliz", "usava_dmd_plasm", "usava_dmd_predn", "usava_dmd_tecf",
             "usava_dmd_terif", "usava_dmd_ritux", "usava_dmd_vitamina_D", "usava_dmd_ocrevus", "usava_dmd_outros",
             "usava_dmd_outros_desc", "Dmd_mantida_periodo_epid_sim", "Dmd_mantida_periodo_epi_nao",
             "dmd_suspensa_est_grip_sim", "dmd_suspensa_est_grip_nao"}};
}
