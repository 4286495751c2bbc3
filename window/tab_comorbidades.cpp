/*
 * Builds the comorbidities page from its designer form and ties each control to a Covid19Field
 * through one table, with a spoken description that names its question. Each row pairs a field
 * with a control and a description. NameControls applies the descriptions, and InTableOrder turns
 * the same rows into the page's binding. No signal is connected, so no control here changes
 * another.
 */
#include "ui_comorbidades.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {
const QString kQ19 = QStringLiteral("19. MORBIDADES PRÉ-EXISTENTES");
const QString kQ20 = QStringLiteral("20. HÁBITOS");
const QString kQ21 = QStringLiteral("21. O PACIENTE ESTAVA FAZENDO USO DE");
}  // namespace

// Illnesses, habits and concomitant medication: no answer depends on another.
// "Enviar dados" stands here; its click belongs to the send.
TabBinding TForm_KLV_Covid19::setupComorbidades(QWidget* page) {
    // The form object is kept in uiComorbidades rather than on the stack, so it outlives this call
    // along with the widgets it points at.
    uiComorbidades = std::make_unique<Ui::TabComorbidades>();
    Ui::TabComorbidades& ui = *uiComorbidades;
    ui.setupUi(page);
    ApplyFonts(page);

    using F = Covid19Field;
    // Check boxes get About(question) alone, while each free-text "qual?" edit gets its own label
    // plus the question; the comment edit stands as its own question 22.
    const std::vector<FieldBinding> table = {
        {F::Fmorb_has, ui.morb_has, About(kQ19)},
        {F::Fmorb_dm, ui.morb_dm, About(kQ19)},
        {F::Fmorb_dislipdemia, ui.morb_dislipdemia, About(kQ19)},
        {F::Fmorb_doenca_cardio, ui.morb_doenca_cardio, About(kQ19)},
        {F::Fmorb_doenca_cereb, ui.morb_doenca_cereb, About(kQ19)},
        {F::Fmorb_doenca_pulmonar, ui.morb_doenca_pulmonar, About(kQ19)},
        {F::Fmorb_doenca_renal, ui.morb_doenca_renal, About(kQ19)},
        {F::Fmorb_doenca_hepatica, ui.morb_doenca_hepatica, About(kQ19)},
        {F::Fmorb_imuno, ui.morb_imuno, About(kQ19)},
        {F::Fmorb_infeccao, ui.morb_infeccao, About(kQ19)},
        {F::Fmorb_neoplasia, ui.morb_neoplasia, About(kQ19)},
        {F::Fmorb_outras, ui.morb_outras, About(kQ19)},
        {F::Fmorb_outras_qual, ui.morb_outras_qual, Said("Outras morbidades: qual?", kQ19)},
        {F::Fhab_tabagista, ui.hab_tabagista, About(kQ20)},
        {F::Fhab_ex_tabagista, ui.hab_ex_tabagista, About(kQ20)},
        {F::Fhab_exercicio_fisico, ui.hab_exercicio_fisico, About(kQ20)},
        {F::Fhab_sedentario, ui.hab_sedentario, About(kQ20)},
        {F::Fmedic_conc_anti_hip, ui.medic_conc_anti_hip, About(kQ21)},
        {F::Fmedic_conc_anti_hip_qual, ui.medic_conc_anti_hip_qual, Said("Anti-hipertensivos: qual?", kQ21)},
        {F::Fmedic_conc_anti_infl, ui.medic_conc_anti_infl, About(kQ21)},
        {F::Fmedic_conc_anti_infl_qual, ui.medic_conc_anti_infl_qual, Said("Anti-inflamatório: qual?", kQ21)},
        {F::Fmedic_conc_coment, ui.medic_conc_coment, Said("22. COMENTÁRIO")},
    };
    NameControls(table);
    return InTableOrder(table);
}
