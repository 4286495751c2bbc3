#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "checks/host_identity.h"
#include "ui/focus.h"
#include "ui/messagebox.h"
#include "records/json.h"
#include "checks/text.h"
#include "ui_consentimento.h"
#include "ui_identificacao.h"
#include "window/form.h"

namespace {

// The host identity must never stop a send: a failure leaves the member empty.
template <class F>
QString OrEmpty(F lookup) {
    try {
        return lookup();
    } catch (...) {
        return QString();
    }
}

// A send that ended without the case stored, or without knowing whether it was: the
// sentence for the physician above the technical lines; every answer stays on screen.
class ESendOutcome : public EVaskarolError {
public:
    ESendOutcome(const QString& advice, const QString& message) : EVaskarolError(message), m_advice(advice) {}
    QString advice() const override { return m_advice; }

private:
    QString m_advice;
};

// The write may have been taken though no answer says so: the request went out and
// the answer was lost. A gateway's 502 or 504 is the registry's answer lost on the way.
bool AnswerLost(const ERESTError& e) {
    if (e.failure() == TRESTFailure::ServerError) return e.reply().StatusCode == 502 || e.reply().StatusCode == 504;
    return e.requestSent();
}

// What a case says, without what the registry or the moment decides: its number and
// the time of the change (a send repeated later carries a new time).
QString CaseContent(TCovid19 record) {
    record.SetId(0);
    record.SetData_alteracao(0);
    return ObjectToJsonString(record);
}

// The registry's record under the sent case's CPF, or the technical line of why it
// could not be read.
struct StoredCase {
    std::unique_ptr<TCovid19> record;  // null: the lookup failed
    QString problem;
    bool found() const { return record && record->GetId() > 0; }
};

StoredCase LookUpStored(TRESTSet& rest, const QString& cpf) {
    StoredCase stored;
    try {
        stored.record = rest.GetCadastro(cpf, TRESTActivity::SendCheck).Record();
    } catch (const EVaskarolError& e) {
        stored.problem = e.message();
    } catch (const std::exception& e) {
        stored.problem = QString::fromUtf8(e.what());
    }
    return stored;
}

// How the write ended, as the first words of the sentence.
QString NoAnswer(const ERESTError& failure) {
    return failure.failure() == TRESTFailure::Cancelled ? QStringLiteral("O envio foi cancelado antes da resposta do servidor")
                                                        : QStringLiteral("O servidor não respondeu ao envio");
}

bool SameCase(const TCovid19& stored, const QString& sentJson) {
    return CaseContent(stored) == CaseContent(*JsonToObject<TCovid19>(sentJson));
}

// The record request got no answer: the registry is asked whether it now holds the
// case. Returns the status a stored case would have been answered with; otherwise
// raises what the physician must know.
int ConfirmUnanswered(TRESTSet& rest, const ERESTError& failure, const QString& sentJson, const QString& cpf,
                      bool update, int id) {
    const StoredCase stored = LookUpStored(rest, cpf);
    if (!stored.record)
        throw ESendOutcome(
            NoAnswer(failure) +
                QStringLiteral(", e a consulta para saber se o registro foi gravado também falhou: não se sabe se "
                               "ele foi gravado. As respostas continuam na tela. Envie de novo mais tarde; um "
                               "registro que já esteja gravado é reconhecido e não é duplicado."),
            failure.message() + u'\n' + stored.problem);
    const bool sameRecord = update ? id > 0 && stored.record->GetId() == id : stored.found();
    if (sameRecord && SameCase(*stored.record, sentJson)) return update ? 200 : 201;
    throw ESendOutcome(NoAnswer(failure) + QStringLiteral(", e a consulta feita em seguida mostra que o registro "
                                                          "não foi gravado. As respostas continuam na tela; envie "
                                                          "de novo quando quiser."),
                       failure.message());
}

// A new case refused because the registry already holds one under its CPF: most
// often this very case, stored by a send whose answer was lost.
int ResolveAlreadyStored(TRESTSet& rest, QString statusLine, const QString& sentJson, const QString& cpf,
                         const QString& crm) {
    if (statusLine.isEmpty()) statusLine = QStringLiteral("HTTP 409");
    const StoredCase stored = LookUpStored(rest, cpf);
    if (!stored.record)
        throw ESendOutcome(QStringLiteral("O servidor informa que este paciente já tem um registro, mas a consulta "
                                          "para conferi-lo falhou. As respostas continuam na tela; tente de novo "
                                          "mais tarde."),
                           statusLine + u'\n' + stored.problem);
    if (!stored.found()) throw ERESTError(statusLine, TRESTFailure::Refused);
    if (UpperAsciiLetters(stored.record->GetCRM()) != UpperAsciiLetters(crm))
        throw ESendOutcome(QStringLiteral("Esse paciente já foi cadastrado por outro médico. Nada foi gravado; as "
                                          "respostas continuam na tela."),
                           statusLine);
    if (SameCase(*stored.record, sentJson)) return 201;
    throw ESendOutcome(QStringLiteral("Este paciente já tem um registro gravado por você, diferente do que está na "
                                      "tela, e ele não foi alterado. Para alterá-lo, carregue-o pelo CPF (\"Cancelar\" "
                                      "e o CPF de novo), o que põe as respostas gravadas no lugar das da tela; depois "
                                      "faça as mudanças e envie. Até lá as respostas continuam na tela."),
                       statusLine);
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
        for (const FieldBinding& b : tab.send) SendBinding(b, *Paciente);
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
        REST.Write(TRESTWrite::Envelope, ObjectToJsonString(envelope));
    }

    uiConsentimento->Memo1->setPlainText(recordJson);
    const bool update = !idText.isEmpty();
    const QString cpf = Paciente->GetPacienteCpf();
    TRESTResponse reply;
    int status = 0;
    try {
        reply = REST.Write(update ? TRESTWrite::ChangedRecord : TRESTWrite::NewRecord, recordJson, idText);
        status = reply.StatusCode;
    } catch (const ERESTError& e) {
        // Never guessed: the registry itself says whether it took the case.
        if (!AnswerLost(e)) throw;
        status = ConfirmUnanswered(REST, e, recordJson, cpf, update, idIsNumber ? id : 0);
    }
    if (status == 409 && !update)
        status = ResolveAlreadyStored(REST, reply.StatusText, recordJson, cpf, Paciente->GetCRM());
    if (status != 200 && status != 201) {
        // A refused record is not a stored one: report it and keep every answer,
        // so the physician can remove the cause and send again.
        const QString line = reply.StatusText;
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
