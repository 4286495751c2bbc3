#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "helpers/libcovid19.h"
#include "helpers/messagebox.h"
#include "records/json.h"
#include "ui_consentimento.h"
#include "ui_identificacao.h"
#include "window/form.h"

namespace {

// Blank when nothing but characters of code 32 and below is left.
bool IsBlank(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 32) return false;
    return true;
}

// The host identity must never stop a send: a failure leaves the member empty.
template <class F>
QString OrEmpty(F lookup) {
    try {
        return lookup();
    } catch (...) {
        return QString();
    }
}

}  // namespace

bool TForm_KLV_Covid19::ValidaDados() {
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    struct Required {
        QLineEdit* field;
        const char16_t* message;
        const char16_t* title;
    };
    const Required required[] = {
        {ui.crm, u"Atenção, informe o CRM!", u"CRM"},
        {ui.paciente_cpf, u"Atenção, informe o CPF!", u"CPF"},
    };
    for (const Required& r : required) {
        if (!IsBlank(r.field->text())) continue;
        ApplicationShowMessage(QString::fromUtf16(r.message), QString::fromUtf16(r.title), QString(),
                               QStringLiteral("Ok"));
        TabControl1->setCurrentIndex(1);
        r.field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return ValidaDatas();
}

void TForm_KLV_Covid19::Button1Click() {
    PacienteGuard guard{Paciente};
    if (!ValidaDados()) return;
    Ui::TabIdentificacao& ui = *uiIdentificacao;

    Paciente = std::make_unique<TCovid19>();
    const QString idText = ui.ID->text();
    bool idIsNumber = false;
    const int id = idText.toInt(&idIsNumber);
    Paciente->SetId(idIsNumber ? id : 0);
    for (const TabBinding& tab : m_bindings)
        for (const ::Binding& b : tab.send) SendBinding(this, b, *Paciente);
    Paciente->SetTermo_aceite(uiConsentimento->termo_aceite->isChecked());
    Paciente->SetData_alteracao(NowAsDateTime());
    const QString recordJson = ObjectToJsonString(*Paciente);

    // The audit envelope carries a copy of the record; whatever it is answered
    // below 500, the record follows.
    {
        TCovid19Json envelope;
        if (!idText.isEmpty()) {
            envelope.operacao = QStringLiteral("Update");
            envelope.id_covid19 = idIsNumber ? id : -1;
        } else {
            envelope.operacao = QStringLiteral("Insert");
        }
        envelope.ip = OrEmpty(GetLocalIP);
        envelope.nomecomputador = OrEmpty(GetLocalComputerName);
        envelope.jsonstring = recordJson;
        REST.PutJsonString(ObjectToJsonString(envelope));
    }

    uiConsentimento->Memo1->setPlainText(recordJson);
    const int status = idText.isEmpty() ? REST.PutCadastro(recordJson) : REST.PostCadastro(idText, recordJson);
    if (status != 200 && status != 201) {
        // A refused record is not a stored one: report it and keep every answer,
        // so the physician can remove the cause and send again.
        const QString line = REST.RESTResponse1.StatusText;
        throw ERESTError(line.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : line, TRESTFailure::Refused);
    }

    {
        // Shown directly: the caption and the button text are the send's own.
        auto box = std::make_unique<TfrmMessageBox>(this);
        box->setWindowTitle(QStringLiteral("Vaskarol-KLV-Covid19"));
        box->lblMensagem->setText(status == 201 ? QStringLiteral("Registro incluído com sucesso!")
                                                : QStringLiteral("Registro Alterado com sucesso!"));
        box->btn1->setVisible(false);
        box->btn2->setText(QStringLiteral("OK"));
        box->exec();
    }

    LimpaTela();
    TabControl1->setCurrentIndex(1);
    ui.paciente_cpf->setEnabled(true);
    ui.btnCancelar->setEnabled(false);
    ForceFocus(ui.paciente_cpf);
}
