/*
 * Looks up a patient by CPF or a physician by CRM and fills the window from the record. Each
 * lookup holds the record in Paciente only while it runs; PacienteGuard empties it on every way
 * out, a thrown error included. CarregaFormulario stops at a record stored under another CRM,
 * compared case-blind on ASCII letters, and hands the CPF field back.
 */
#include <QLineEdit>

#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui_identificacao.h"
#include "window/form.h"

int TForm_KLV_Covid19::PesquisaPaciente(const QString& aCPF) {
    if (aCPF.isEmpty()) return 0;
    PacienteGuard guard{Paciente};
    Paciente = REST.GetCadastro(aCPF).Record();
    CarregaFormulario(Paciente.get());
    return Paciente ? Paciente->GetId() : 0;
}

bool TForm_KLV_Covid19::PesquisaMedico(const QString& aCRM) {
    if (aCRM.isEmpty()) return false;
    PacienteGuard guard{Paciente};
    Paciente = REST.GetMedico(aCRM).Record();
    CarregaMedico(Paciente.get());
    return Paciente && !Paciente->GetCRM().isEmpty();
}

void TForm_KLV_Covid19::CarregaFormulario(const TCovid19* aPaciente) {
    if (!aPaciente || aPaciente->GetId() <= 0) return;  // a new patient
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    if (UpperAsciiLetters(aPaciente->GetCRM()) != UpperAsciiLetters(ui.crm->text())) {
        ApplicationShowMessage(QStringLiteral("Esse paciente já foi cadastrado por outro médico."),
                               QStringLiteral("Paciente"), QString(), QStringLiteral("Ok"));
        ui.paciente_cpf->setEnabled(true);
        ui.btnCancelar->setEnabled(false);
        ForceFocus(ui.paciente_cpf);
        return;
    }
    ui.ID->setText(QString::number(aPaciente->GetId()));
    // Each check box or radio button that changes runs its rule before the next control is set.
    for (const TabBinding& tab : m_bindings)
        for (const FieldBinding& b : tab.load) LoadBinding(b, *aPaciente);
    // Makes this loaded state the baseline against which answers a close would lose are judged.
    KeepAnswersShown();
}
