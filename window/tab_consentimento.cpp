/*
 * Builds the consent page, widens its title to fit and names the acceptance box after the full
 * declaration text; it returns no binding.
 */
#include <QLabel>

#include "ui_consentimento.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

void TForm_KLV_Covid19::setupConsentimento(QWidget* page) {
    uiConsentimento = std::make_unique<Ui::TabConsentimento>();
    uiConsentimento->setupUi(page);
    ApplyFonts(page);
    // The title grows to fit its text.
    QLabel* title = uiConsentimento->Label1;
    // Taking the larger width lets the label grow but never shrink below its designed width; its
    // height stays as designed.
    title->resize(std::max(title->width(), title->sizeHint().width()), title->height());
    NameControl(uiConsentimento->termo_aceite,
                About(QStringLiteral("Declaro ter ciência e aceitar as condições para a realização de coleta de dados "
                                     "de pacientes com COVID-19. Declaro ainda que concordo com que os dados sejam "
                                     "enviados para a KLV.")));
}
