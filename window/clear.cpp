/*
 * Resets the entry window. LimpaTela empties every bound control of every tab and then calls
 * KeepAnswersShown; btnCancelarClick asks for confirmation first, and afterwards makes the CPF
 * field editable again and gives it the focus.
 */
#include <QLineEdit>
#include <QPushButton>

#include "ui/messagebox.h"
#include "ui_identificacao.h"
#include "window/form.h"

void TForm_KLV_Covid19::LimpaTela() {
    // Unticking a box or unselecting a radio button runs its rule, as a user's change would.
    for (const TabBinding& tab : m_bindings)
        for (QWidget* control : tab.clear) ClearControl(control);
    KeepAnswersShown();
}

void TForm_KLV_Covid19::btnCancelarClick() {
    auto box = std::make_unique<TfrmMessageBox>(this);
    box->setWindowTitle(QStringLiteral("Vaskarol-KLV-Covid19"));
    box->lblMensagem->setText(QStringLiteral("Deseja cancelar as alterações?"));
    box->btn1->setText(QStringLiteral("Sim"));
    box->btn2->setText(QStringLiteral("Não"));
    box->btn1->setVisible(true);
    box->btn2->setVisible(true);
    // Only the first button, "Sim", gives 1; "Não", Escape or closing the window leave the form
    // untouched.
    if (box->exec() != 1) return;
    LimpaTela();
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    ui.paciente_cpf->setEnabled(true);
    ui.btnCancelar->setEnabled(false);
    ui.paciente_cpf->setFocus(Qt::OtherFocusReason);
}
