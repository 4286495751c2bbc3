// The floor of the start-up benchmark: the seven tab pages as their forms lay them
// out, in a tab widget of the program's window size, with none of the program's
// logic (no bindings, no client, no rules, no settings, no fonts or translations).
#include <QApplication>
#include <QTabWidget>
#include <QWidget>

#include "ui_comorbidades.h"
#include "ui_consentimento.h"
#include "ui_diagnostico.h"
#include "ui_dmd.h"
#include "ui_exames.h"
#include "ui_identificacao.h"
#include "ui_sintomas.h"

namespace {

template <typename Form>
void addPage(QTabWidget* tabs, Form& form, const char* caption) {
    auto* page = new QWidget;
    form.setupUi(page);
    tabs->addTab(page, QString::fromUtf8(caption));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(825, 655);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 0, 825, 655);
    tabs->setDocumentMode(true);

    Ui::TabConsentimento consentimento;
    Ui::TabIdentificacao identificacao;
    Ui::TabDiagnostico diagnostico;
    Ui::TabDmd dmd;
    Ui::TabSintomas sintomas;
    Ui::TabExames exames;
    Ui::TabComorbidades comorbidades;
    addPage(tabs, consentimento, "Consentimento");
    addPage(tabs, identificacao, "Identificação");
    addPage(tabs, diagnostico, "Diagnóstico");
    addPage(tabs, dmd, "DMD");
    addPage(tabs, sintomas, "Sintomas");
    addPage(tabs, exames, "Exames");
    addPage(tabs, comorbidades, "Comorbidades");

    window.show();
    return app.exec();
}
