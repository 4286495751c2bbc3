/*
 * Builds the page for questions 5 to 7 on disease-modifying drugs: three yes/no questions, plus
 * drug boxes with a free-text "other" entry. Every control is bound through one table and named
 * for its question, and only the clear list is replaced afterwards. The form object kept in uiDmd
 * is also read by the symptoms page, whose "Assintomático" rule reaches the "other" description
 * here.
 */
#include "ui_dmd.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {
const QString kQ5 = QStringLiteral("5. O paciente fazia uso de DMD antes do quadro infeccioso?");
// The drug boxes are described with question 5 followed by its "if yes, which" part, so each box
// is announced with the full question.
const QString kQ5Qual = kQ5 + QStringLiteral(" Se Sim, qual(is)?");
const QString kQ6 = QStringLiteral("6. As DMD foram mantidas durante o período epidêmico?");
const QString kQ7 = QStringLiteral("7. A DMD foi suspensa durante o quadro infeccioso do paciente?");
}  // namespace

// The DMD tab has no rules of its own; its description edit belongs to the
// symptom group that "Assintomático" switches off (SymptomGroup).
TabBinding TForm_KLV_Covid19::setupDmd(QWidget* page) {
    // uiDmd must be set before the "Assintomático" rule on the symptoms page first runs, because
    // that rule dereferences it to reach usava_dmd_outros_desc.
    uiDmd = std::make_unique<Ui::TabDmd>();
    Ui::TabDmd& ui = *uiDmd;
    ui.setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    // Each yes/no question binds its two buttons as one field, described by a short label and then
    // the full question; each drug box maps to a field of its own.
    const std::vector<FieldBinding> table = {
        {F::Fusava_dmd, {ui.usava_dmd_sim, ui.usava_dmd_nao}, YesNo("5. Uso de DMD antes do quadro infeccioso", kQ5)},
        {F::Fusava_dmd_acet_glat, ui.usava_dmd_acet_glat, About(kQ5Qual)},
        {F::Fusava_dmd_alemt, ui.usava_dmd_alemt, About(kQ5Qual)},
        {F::Fusava_dmd_beta_im, ui.usava_dmd_beta_im, About(kQ5Qual)},
        {F::Fusava_dmd_beta_sc, ui.usava_dmd_beta_sc, About(kQ5Qual)},
        {F::Fusava_dmd_imunog, ui.usava_dmd_imunog, About(kQ5Qual)},
        {F::Fusava_dmd_azatioprina, ui.usava_dmd_azatioprina, About(kQ5Qual)},
        {F::Fusava_dmd_fingol, ui.usava_dmd_fingol, About(kQ5Qual)},
        {F::Fusava_dmd_metilp, ui.usava_dmd_metilp, About(kQ5Qual)},
        {F::Fusava_dmd_micof_mof, ui.usava_dmd_micof_mof, About(kQ5Qual)},
        {F::Fusava_dmd_nataliz, ui.usava_dmd_nataliz, About(kQ5Qual)},
        {F::Fusava_dmd_plasm, ui.usava_dmd_plasm, About(kQ5Qual)},
        {F::Fusava_dmd_predn, ui.usava_dmd_predn, About(kQ5Qual)},
        {F::Fusava_dmd_tecf, ui.usava_dmd_tecf, About(kQ5Qual)},
        {F::Fusava_dmd_terif, ui.usava_dmd_terif, About(kQ5Qual)},
        {F::Fusava_dmd_ritux, ui.usava_dmd_ritux, About(kQ5Qual)},
        {F::Fusava_dmd_outros, ui.usava_dmd_outros, About(kQ5Qual)},
        {F::Fusava_dmd_vitamina_d, ui.usava_dmd_vitamina_D, About(kQ5Qual)},
        {F::Fusava_dmd_ocrevus, ui.usava_dmd_ocrevus, About(kQ5Qual)},
        {F::Fusava_dmd_outros_desc, ui.usava_dmd_outros_desc, Said("Outra DMD", kQ5Qual)},
        {F::Fdmd_mantida_periodo_epid, {ui.Dmd_mantida_periodo_epid_sim, ui.Dmd_mantida_periodo_epi_nao},
         YesNo("6. DMD mantidas durante o período epidêmico", kQ6)},
        {F::Fdmd_suspensa_est_grip, {ui.dmd_suspensa_est_grip_sim, ui.dmd_suspensa_est_grip_nao},
         YesNo("7. DMD suspensa durante o quadro infeccioso", kQ7)},
    };
    NameControls(table);
    // Only the clear list is replaced; the rest of the binding is as InTableOrder builds it.
    TabBinding tab = InTableOrder(table);
    // The clear takes "Outros" after the other drug boxes; no order has an effect on this tab.
    tab.clear = {ui.usava_dmd_sim, ui.usava_dmd_nao, ui.usava_dmd_acet_glat, ui.usava_dmd_alemt,
                 ui.usava_dmd_beta_im, ui.usava_dmd_beta_sc, ui.usava_dmd_imunog, ui.usava_dmd_azatioprina,
                 ui.usava_dmd_fingol, ui.usava_dmd_metilp, ui.usava_dmd_micof_mof, ui.usava_dmd_nataliz,
                 ui.usava_dmd_plasm, ui.usava_dmd_predn, ui.usava_dmd_tecf, ui.usava_dmd_terif,
                 ui.usava_dmd_ritux, ui.usava_dmd_vitamina_D, ui.usava_dmd_ocrevus, ui.usava_dmd_outros,
                 ui.usava_dmd_outros_desc, ui.Dmd_mantida_periodo_epid_sim, ui.Dmd_mantida_periodo_epi_nao,
                 ui.dmd_suspensa_est_grip_sim, ui.dmd_suspensa_est_grip_nao};
    return tab;
}
