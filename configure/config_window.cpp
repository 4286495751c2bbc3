/*
 * Builds a dialog that edits the server address, user, password and optional authority file, and
 * fills them from the settings file when that file loads without a problem. Testar hands the four
 * fields to TryServer through Waiter, so the window waits without taking input, and shows the
 * outcome in the two labels. Salvar runs local checks that send nothing, asks before plain http to
 * another computer, runs Testar, asks again unless the server accepted, and only then calls
 * WriteServerSettings on the path given to the constructor. Show is where both labels are set.
 */
#include "configure/config_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/settings.h"
#include "configure/settings_writer.h"

namespace {

// A warning that asks before saving; "Não salvar" is the default and what Escape gives.
bool AskToSaveAnyway(QWidget* parent, const QString& text, const QString& saveCaption) {
    // A warning icon with no standard buttons: the two buttons are added below so that the save
    // button's caption can differ per question.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configurar servidor"), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(saveCaption, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QStringLiteral("Não salvar"), QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Any answer other than the save button counts as a refusal.
    return box.clickedButton() == yes;
}

}  // namespace

// Object names give each control a fixed name for findChild. The layout is built before the file
// is read, so Show can already use the labels.
ServerConfigWindow::ServerConfigWindow(const QString& settingsPath, QWidget* parent)
    : QDialog(parent), m_settingsPath(settingsPath) {
    setWindowTitle(QStringLiteral("Configurar servidor"));
    setObjectName(QStringLiteral("ServerConfigWindow"));
    Waiter.what = QStringLiteral("Consultando o servidor…");

    auto* intro = new QLabel(QStringLiteral(
        "Informe o endereço do servidor do registro, o seu usuário e a sua senha. "
        "Testar pergunta ao servidor se ele aceita os dados; Salvar testa e grava."));
    intro->setWordWrap(true);

    endereco = new QLineEdit;
    endereco->setObjectName(QStringLiteral("endereco"));
    endereco->setPlaceholderText(QStringLiteral("https://registro.exemplo.org.br"));
    usuario = new QLineEdit;
    usuario->setObjectName(QStringLiteral("usuario"));
    senha = new QLineEdit;
    senha->setObjectName(QStringLiteral("senha"));
    // Typed characters are hidden; the text itself is kept as typed.
    senha->setEchoMode(QLineEdit::Password);

    certificadoCA = new QLineEdit;
    certificadoCA->setObjectName(QStringLiteral("certificadoCA"));
    certificadoCA->setPlaceholderText(QStringLiteral("só se o registro usa uma autoridade própria"));
    btnProcurarCA = new QPushButton(QStringLiteral("&Procurar…"));
    btnProcurarCA->setObjectName(QStringLiteral("btnProcurarCA"));
    connect(btnProcurarCA, &QPushButton::clicked, this, [this] { ChooseCAFile(); });
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(certificadoCA);
    caRow->addWidget(btnProcurarCA);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Endereço do servidor:"), endereco);
    form->addRow(QStringLiteral("&Usuário:"), usuario);
    form->addRow(QStringLiteral("&Senha:"), senha);
    auto* caLabel = new QLabel(QStringLiteral("Autoridade &certificadora (opcional):"));
    // The label is built by hand because the row holds a layout, not a widget, and the "&c"
    // mnemonic must move focus to the field itself.
    caLabel->setBuddy(certificadoCA);
    form->addRow(caLabel, caRow);

    lblResultado = new QLabel;
    lblResultado->setObjectName(QStringLiteral("lblResultado"));
    lblResultado->setWordWrap(true);
    // Selectable, so a message or status line can be copied.
    lblResultado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetalhe = new QLabel;
    lblDetalhe->setObjectName(QStringLiteral("lblDetalhe"));
    lblDetalhe->setWordWrap(true);
    lblDetalhe->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = lblDetalhe->font();
    // Scales the detail line to 85% of the label's size, e.g. 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblDetalhe->setFont(small);

    auto* buttons = new QDialogButtonBox;
    btnTestar = buttons->addButton(QStringLiteral("&Testar"), QDialogButtonBox::ActionRole);
    btnSalvar = buttons->addButton(QStringLiteral("S&alvar"), QDialogButtonBox::AcceptRole);
    btnFechar = buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    btnTestar->setObjectName(QStringLiteral("btnTestar"));
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    // Enter in any field presses Salvar, which tests before it writes.
    btnSalvar->setDefault(true);
    connect(btnTestar, &QPushButton::clicked, this, [this] { Testar(); });
    connect(btnSalvar, &QPushButton::clicked, this, [this] { Salvar(); });
    // Closing writes nothing; only a Salvar that runs to its end writes the file.
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(lblResultado);
    layout->addWidget(lblDetalhe);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(480, 260);

    // Read from the same path that Salvar writes. A missing file leaves the fields empty without a
    // message; a present but unusable file shows its problem in red, with the fields still empty.
    const ServerSettings current = LoadServerSettings(settingsPath);
    if (current.problem.isEmpty()) {
        endereco->setText(current.ServerBaseURL);
        usuario->setText(current.ServerUserName);
        senha->setText(current.ServerPassword);
        certificadoCA->setText(current.ServerCACertificate);
    } else if (QFileInfo::exists(settingsPath)) {
        // Said at once: saving here is the way to mend it.
        Show(current.problem, {}, false);
    }
}

// good picks green text, otherwise red; technical replaces the last detail line, and {} clears it.
void ServerConfigWindow::Show(const QString& message, const QString& technical, bool good) {
    lblResultado->setText(message);
    lblResultado->setStyleSheet(good ? QStringLiteral("color: #1b5e20;") : QStringLiteral("color: #b71c1c;"));
    lblDetalhe->setText(technical);
}

// The waiting text replaces the last result first, because TryServer blocks until an answer, a
// cancel or the time-outs. TryServer normalizes the address itself. The result is returned so that
// Salvar can decide what to do.
TrialResult ServerConfigWindow::Testar() {
    Show(QStringLiteral("Consultando o servidor…"), {}, true);
    const TrialResult r =
        TryServer(endereco->text(), usuario->text(), senha->text(), timeoutMs, certificadoCA->text(), &Waiter);
    Show(r.message, r.technical, r.outcome == TrialOutcome::Accepted);
    return r;
}

bool ServerConfigWindow::ConfirmSaveUnconfirmed(const TrialResult& r) {
    // The trial's own message stays first, so the question shows what went wrong.
    return AskToSaveAnyway(this, r.message + QStringLiteral("\n\nSalvar estes dados mesmo assim?"),
                           QStringLiteral("Salvar mesmo assim"));
}

void ServerConfigWindow::ChooseCAFile() {
    // Opens at the path already typed, or at the home folder when the field is empty. A cancelled
    // dialog returns empty and leaves the field as it was.
    const QString start = certificadoCA->text().isEmpty() ? QDir::homePath() : certificadoCA->text();
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Autoridade certificadora do registro"), start,
        QStringLiteral("Certificados PEM (*.pem *.crt);;Todos os arquivos (*)"));
    if (!chosen.isEmpty()) certificadoCA->setText(QDir::toNativeSeparators(chosen));
}

// Asked before anything is sent: the trial itself would carry the password in clear.
bool ServerConfigWindow::ConfirmPlainHttp(const QString& address) {
    const QString text = QStringLiteral("O endereço %1 usa http://, sem criptografia: a sua senha e os dados dos "
                                        "pacientes passariam pela rede de forma legível. Use https:// sempre que o "
                                        "servidor oferecer.\n\nSalvar este endereço sem proteção mesmo assim?")
                             .arg(address);
    return AskToSaveAnyway(this, text, QStringLiteral("Salvar sem proteção"));
}

bool ServerConfigWindow::Salvar() {
    const QString address = NormalizeServerAddress(endereco->text());
    if (address.isEmpty()) {
        Show(QStringLiteral("Informe o endereço do servidor."), {}, false);
        endereco->setFocus();
        return false;
    }
    // Checked here as well as in TryServer, so that such an address is refused before the http
    // question is asked.
    if (!QUrl(address).userInfo().isEmpty()) {
        Show(QStringLiteral("O endereço não pode conter usuário nem senha (usuário:senha@): informe-os nos "
                            "campos Usuário e Senha."),
             {}, false);
        return false;
    }
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !IsLoopbackAddress(address) &&
        !ConfirmPlainHttp(address)) {
        Show(QStringLiteral("Nada foi gravado. Informe o endereço https:// do servidor."), {}, false);
        return false;
    }
    const TrialResult r = Testar();
    // Testar has already shown why the address is bad, so the message is left as it is.
    if (r.outcome == TrialOutcome::BadAddress) return false;
    // A cancelled trial is never offered for saving.
    if (r.outcome == TrialOutcome::Cancelled) {
        Show(r.message + QStringLiteral(" Nada foi gravado."), r.technical, false);
        return false;
    }
    // Refused, NoAnswer, certificate faults and the other outcomes save only after the user says
    // yes; Accepted writes at once.
    if (r.outcome != TrialOutcome::Accepted && !ConfirmSaveUnconfirmed(r)) return false;

    // The address is normalized again from the field, which gives the tested text. The authority
    // file is trimmed as TryServer trims it, so the stored path is the one that was tried.
    const QString error = WriteServerSettings(m_settingsPath, NormalizeServerAddress(endereco->text()),
                                              usuario->text(), senha->text(), certificadoCA->text().trimmed());
    if (!error.isEmpty()) {
        Show(error, {}, false);
        return false;
    }
    // A saved but unaccepted configuration still shows in red, with the path it was written to.
    Show(r.message + QStringLiteral(" Configuração gravada em %1.").arg(QDir::toNativeSeparators(m_settingsPath)),
         r.technical, r.outcome == TrialOutcome::Accepted);
    return true;
}
