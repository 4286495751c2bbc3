#include <QLabel>

#include "ui_consentimento.h"
#include "window/form.h"
#include "window/widgets.h"

void TForm_KLV_Covid19::setupConsentimento(QWidget* page) {
    uiConsentimento = std::make_unique<Ui::TabConsentimento>();
    uiConsentimento->setupUi(page);
    ApplyFonts(page);
    // The title grows to fit its text.
    QLabel* title = uiConsentimento->Label1;
    title->resize(std::max(title->width(), title->sizeHint().width()), title->height());
}
