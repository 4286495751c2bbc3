#include "ui/wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <thread>

#include "ui/input.h"
#include "ui/busy.h"

namespace {

// Drops what the person does to the window while a request is under way: a click
// must not land on a field after the request, long after it was made. The wait
// window alone takes input.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    void allow(QWidget* dialog) { m_dialog = dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool input = IsUserInput(event->type());
        const bool closing = event->type() == QEvent::Close && watched == m_window;
        if (!input && !closing) return false;
        if (insideDialog(watched)) return false;
        if (closing) static_cast<QCloseEvent*>(event)->ignore();
        return true;
    }

private:
    // Input from the window system reaches the dialog's QWindow first, which hands
    // it on to the widget under the pointer or with the focus; both must pass.
    bool insideDialog(QObject* watched) const {
        if (!m_dialog) return false;
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            return widget == m_dialog || m_dialog->isAncestorOf(widget);
        }
        return watched->isWindowType() && watched == m_dialog->windowHandle();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_dialog;
};

}  // namespace

TfrmAguarde::TfrmAguarde(QWidget* parent, const QString& what)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmAguarde"));
    setWindowTitle(QStringLiteral("Aguarde"));
    setWindowModality(Qt::ApplicationModal);
    lblAguarde = new QLabel(what, this);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    lblTempo = new QLabel(this);
    lblTempo->setObjectName(QStringLiteral("lblTempo"));
    btnCancelarPedido = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelarPedido->setObjectName(QStringLiteral("btnCancelarPedido"));
    // Space or Enter on the focused button cancels, as does Escape anywhere in the window.
    btnCancelarPedido->setAutoDefault(true);
    btnCancelarPedido->setFocus();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancelarPedido);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAguarde);
    layout->addWidget(lblTempo);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    ShowElapsed(0);
    connect(btnCancelarPedido, &QPushButton::clicked, this, [this] {
        btnCancelarPedido->setEnabled(false);
        lblTempo->setText(QStringLiteral("Cancelando…"));
        emit cancelRequested();
    });
}

void TfrmAguarde::ShowElapsed(int seconds) {
    if (!btnCancelarPedido->isEnabled()) return;
    lblTempo->setText(seconds == 1 ? QStringLiteral("1 segundo") : QStringLiteral("%1 segundos").arg(seconds));
}

void TfrmAguarde::reject() { btnCancelarPedido->click(); }

void TfrmAguarde::closeEvent(QCloseEvent* event) {
    // The window goes when the request has ended; closing it asks for that.
    event->ignore();
    if (btnCancelarPedido->isEnabled()) btnCancelarPedido->click();
}

QString TRequestWaiter::Text(TRESTActivity activity) {
    switch (activity) {
    case TRESTActivity::VersionCheck: return QStringLiteral("Verificando a versão…");
    case TRESTActivity::PhysicianLookup: return QStringLiteral("Consultando o médico…");
    case TRESTActivity::PatientLookup: return QStringLiteral("Consultando o paciente…");
    case TRESTActivity::Sending: return QStringLiteral("Enviando os dados…");
    case TRESTActivity::SendCheck: return QStringLiteral("Verificando se o registro foi gravado…");
    }
    return {};
}

void TRequestWaiter::Run(TRESTActivity activity, const std::function<void()>& transfer,
                         const std::function<void()>& cancel) {
    TBusyScope busy;
    InputBlocker blocker(m_window);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            transfer();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<TfrmAguarde> dialog;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!dialog && clock.elapsed() >= showAfterMs) {
            dialog = std::make_unique<TfrmAguarde>(m_window, what.isEmpty() ? Text(activity) : what);
            QObject::connect(dialog.get(), &TfrmAguarde::cancelRequested, [&cancel] { cancel(); });
            blocker.allow(dialog.get());
            dialog->show();
            // Keys go to the focused window: Escape must reach this one at once.
            dialog->activateWindow();
        }
        if (dialog) dialog->ShowElapsed(int(clock.elapsed() / 1000));
    });
    tick.start();
    loop.exec();
    worker.join();
    tick.stop();
    dialog.reset();
    QApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}
