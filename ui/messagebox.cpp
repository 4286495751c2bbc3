#include "ui/messagebox.h"


#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TfrmMessageBox* frmMessageBox = nullptr;

namespace {
constexpr int kClientWidth = 335;
constexpr int kClientHeight = 116;
constexpr int kResultBtn1 = 1;
constexpr int kResultBtn2 = 2;
}  // namespace

TfrmMessageBox::TfrmMessageBox(QWidget* owner)
    // A caption but no system menu, close, minimise or maximise button.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMessageBox"));
    setWindowTitle(QStringLiteral("MessageBox"));
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    // Fixed positions, no layout: the buttons keep their places when one is hidden.
    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setGeometry(16, 16, 305, 49);
    lblMensagem->setWordWrap(true);
    // Top-aligned so that a text too long for the area loses its end, not its start;
    // the label's own rectangle clips the rest.
    lblMensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMensagem->setTextFormat(Qt::PlainText);
    QFont font = lblMensagem->font();
    font.setPixelSize(14);
    lblMensagem->setFont(font);

    btn1 = new QPushButton(QStringLiteral("btn1"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(152, 80, 80, 22);

    btn2 = new QPushButton(QStringLiteral("btn2"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setGeometry(240, 80, 80, 22);
    btn2->setDefault(true);

    setTabOrder(btn1, btn2);

    connect(btn1, &QPushButton::clicked, this, &TfrmMessageBox::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TfrmMessageBox::btn2Click);

    frmMessageBox = this;
}

TfrmMessageBox::~TfrmMessageBox() {
    if (frmMessageBox == this)
        frmMessageBox = nullptr;
}

void TfrmMessageBox::btn1Click() { done(kResultBtn1); }

void TfrmMessageBox::btn2Click() { done(kResultBtn2); }

void TfrmMessageBox::reject() { done(kResultBtn2); }

void TfrmMessageBox::closeEvent(QCloseEvent* event) {
    if (isVisible())
        done(kResultBtn2);
    event->accept();
}

void TfrmMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not over the owner.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The default button starts with the focus, so Enter and Space answer with it.
    if (btn2->isVisible())
        btn2->setFocus(Qt::OtherFocusReason);
}

int ApplicationShowMessage(const QString& aMsg, const QString& aTitulo, const QString& aCaptionBotao1,
                           const QString& aCaptionBotao2) {
    // No owner; released when the modal loop is over.
    TfrmMessageBox box(nullptr);
    box.setWindowTitle(aTitulo);
    box.lblMensagem->setText(aMsg);
    box.btn1->setHidden(aCaptionBotao1.isEmpty());
    box.btn2->setHidden(aCaptionBotao2.isEmpty());
    box.btn1->setText(aCaptionBotao1);
    box.btn2->setText(aCaptionBotao2);
    return box.exec();
}
