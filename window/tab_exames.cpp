/*
 * Builds the exams page for questions 14 to 18: a yes/no on imaging, a lesion description, blood
 * counts, immunophenotyping, immunoglobulins and chest tomography. Each control maps to one field
 * through a single table. No signal is connected, so no answer enables or empties another.
 */
#include "ui_exames.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {
const QString kQ14 = QStringLiteral("14. O PADRÃO DAS IMAGENS SÃO TÍPICAS DA DOENÇA DE BASE (ex. EM/ NMO)?");
// The lesion description is announced under this MRI heading rather than under question 14, though
// it follows that question's buttons in the table.
const QString kRessonancia = QStringLiteral("SE REALIZOU RESSONÂNCIA MAGNÉTICA, RESPONDA:");
const QString kQ15 = QStringLiteral("15. HEMOGRAMA");
const QString kQ16 = QStringLiteral("16. IMUNOFENOTIPAGEM");
const QString kQ17 = QStringLiteral("17. IMUNOGLOBULINAS");
}  // namespace

// Every exam answer is free text or a yes/no choice, stored as typed.
TabBinding TForm_KLV_Covid19::setupExames(QWidget* page) {
    uiExames = std::make_unique<Ui::TabExames>();
    Ui::TabExames& ui = *uiExames;
    ui.setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    // Each lab value's label carries its unit (mil/mm3, % or mg/dl), so the unit is spoken along
    // with the heading of its question.
    const std::vector<FieldBinding> table = {
        {F::Fpadrao_img_tip_doenca_base, {ui.Padrao_img_tip_doenca_base_sim, ui.Padrao_img_tip_doenca_base_nao},
         YesNo("14. Imagens típicas da doença de base", kQ14)},
        {F::Fpadrao_img_tip_doenca_base_desc, ui.Padrao_img_tip_doenca_base_desc,
         Said("Descreva localização e o padrão da lesão na Imagem no Neuro-eixo", kRessonancia)},
        {F::Fres_per_infec_hemog_lt, ui.res_per_infec_hemog_lt, Said("a) Linfócitos totais (mil/mm3)", kQ15)},
        {F::Fres_per_infec_hemog_m, ui.res_per_infec_hemog_m, Said("b) Monócitos (mil/mm3)", kQ15)},
        {F::Fres_per_infec_hemog_plaq, ui.res_per_infec_hemog_Plaq, Said("c) Plaquetas (mil/mm3)", kQ15)},
        {F::Fres_per_infec_imunof_ltcd4, ui.res_per_infec_imunof_ltcd4, Said("a) Linfócitos T CD4 (%)", kQ16)},
        {F::Fres_per_infec_imunof_ltcd8, ui.res_per_infec_imunof_ltcd8, Said("b) Linfócitos T CD8 (%)", kQ16)},
        {F::Fres_per_infec_imunof_ltcd19, ui.res_per_infec_imunof_ltcd19, Said("c) Linfócitos T CD19 (%)", kQ16)},
        {F::Fres_per_infec_imunog_lgg, ui.res_per_infec_imunog_lgg, Said("a) IgG (mg/dl)", kQ17)},
        {F::Fres_per_infec_imunog_lga, ui.res_per_infec_imunog_lga, Said("b) IgA (mg/dl)", kQ17)},
        {F::Fres_per_infec_imunog_lgm, ui.res_per_infec_imunog_lgm, Said("c) IgM (mg/dl)", kQ17)},
        {F::Ftomo_alt_desc_padrao, ui.tomo_alt_desc_padrao,
         Said("18. TOMOGRAFIA DE TÓRAX, SE ALTERADA, DESCREVA O PADRÃO DOS ACHADOS")},
    };
    NameControls(table);
    // The binding is returned as InTableOrder builds it, with no list replaced as on the diagnosis
    // page.
    return InTableOrder(table);
}
