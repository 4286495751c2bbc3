#include "ui_exames.h"
#include "window/form.h"
#include "window/widgets.h"

// Every exam answer is free text or a yes/no choice, stored as typed.
TabBinding TForm_KLV_Covid19::setupExames(QWidget* page) {
    uiExames = std::make_unique<Ui::TabExames>();
    uiExames->setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    const std::vector<::Binding> table = {
        {BindKind::Radio, F::Fpadrao_img_tip_doenca_base,
         {"Padrao_img_tip_doenca_base_sim", "Padrao_img_tip_doenca_base_nao"}},
        {BindKind::Edit, F::Fpadrao_img_tip_doenca_base_desc, {"Padrao_img_tip_doenca_base_desc"}},
        {BindKind::Edit, F::Fres_per_infec_hemog_lt, {"res_per_infec_hemog_lt"}},
        {BindKind::Edit, F::Fres_per_infec_hemog_m, {"res_per_infec_hemog_m"}},
        {BindKind::Edit, F::Fres_per_infec_hemog_plaq, {"res_per_infec_hemog_Plaq"}},
        {BindKind::Edit, F::Fres_per_infec_imunof_ltcd4, {"res_per_infec_imunof_ltcd4"}},
        {BindKind::Edit, F::Fres_per_infec_imunof_ltcd8, {"res_per_infec_imunof_ltcd8"}},
        {BindKind::Edit, F::Fres_per_infec_imunof_ltcd19, {"res_per_infec_imunof_ltcd19"}},
        {BindKind::Edit, F::Fres_per_infec_imunog_lgg, {"res_per_infec_imunog_lgg"}},
        {BindKind::Edit, F::Fres_per_infec_imunog_lga, {"res_per_infec_imunog_lga"}},
        {BindKind::Edit, F::Fres_per_infec_imunog_lgm, {"res_per_infec_imunog_lgm"}},
        {BindKind::Memo, F::Ftomo_alt_desc_padrao, {"tomo_alt_desc_padrao"}},
    };
    QStringList clear;
    for (const ::Binding& b : table) clear += b.controls;
    return {table, table, clear};
}
