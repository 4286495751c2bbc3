// The configuration window asks the server the way the main window does: on a
// worker thread, the window drawn and deaf, the wait window's "Cancelar" a way out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <tuple>
#include <utility>

#include "configure/config_window.h"
#include "tests/support/real_input.h"
#include "tests/support/scripted_server.h"

namespace {

enum class Button { Testar, Salvar };

ScriptedReply NeverAnswers() {
    ScriptedReply r;
    r.body = "{}";
    r.delayMs = 600000;  // cut short when the server stops
    return r;
}

// Acts on the wait window from a timer while the window's own handler waits.
class WaitWatcher : public QObject {
public:
    std::function<void()> beforeWaitWindow;  // once, while the request runs without it
    std::optional<PressBy> cancel;           // how "Cancelar" is pressed once it is up

    QStringList texts;
    QStringList asked;  // questions that came up (and were closed)
    bool cancelFocused = false;
    int ticksDuringRequest = 0;  // the window's event loop went on running

    explicit WaitWatcher(ServerConfigWindow* window) : m_window(window) {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }

private:
    void poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            box->close();
            return;
        }
        if (!QApplication::overrideCursor()) return;  // no request under way
        ++ticksDuringRequest;
        auto* dialog = m_window->findChild<TfrmAguarde*>(QStringLiteral("frmAguarde"));
        if (!dialog || !dialog->isVisible()) {
            if (beforeWaitWindow) std::exchange(beforeWaitWindow, nullptr)();
            return;
        }
        if (dialog == m_last) return;
        m_last = dialog;
        texts << dialog->lblAguarde->text();
        if (!cancel) return;
        cancelFocused = dialog->focusWidget() == dialog->btnCancelarPedido;
        PressAsAPerson(dialog->btnCancelarPedido, *cancel);
    }
    ServerConfigWindow* m_window;
    QTimer m_timer;
    QPointer<TfrmAguarde> m_last;
};

class ConfigureWaitTest : public ::testing::TestWithParam<std::tuple<Button, PressBy>> {
protected:
    ScriptedServer server;
    QTemporaryDir home;
    QString SettingsPath() const { return home.filePath(QStringLiteral("config/Vaskarol/KLV-COVID19.ini")); }

    std::unique_ptr<ServerConfigWindow> Open() {
        auto w = std::make_unique<ServerConfigWindow>(SettingsPath());
        // Well beyond what a cancel takes, so that a time-out cannot pass for one.
        w->timeoutMs = 15000;
        w->show();
        QApplication::setActiveWindow(w.get());
        return w;
    }
};

TEST_P(ConfigureWaitTest, CancelEndsTheTryAndSavesNothing) {
    const auto [button, how] = GetParam();
    server.onResource("GET", "Sistema/1", NeverAnswers());
    auto w = Open();
    TypeAsAPerson(w->endereco, QString::fromStdString(server.baseUrl()));
    TypeAsAPerson(w->usuario, QStringLiteral("medico"));
    TypeAsAPerson(w->senha, QStringLiteral("senha"));
    ASSERT_EQ(w->endereco->text().toStdString(), server.baseUrl());

    WaitWatcher watcher(w.get());
    watcher.cancel = how;
    QString typedMeanwhile;
    watcher.beforeWaitWindow = [&] {
        // The window takes no input while it waits: neither typing nor a second press.
        TypeAsAPerson(w->usuario, QStringLiteral("x"));
        typedMeanwhile = w->usuario->text();
        ClickAsAPerson(w->btnTestar);
    };
    QElapsedTimer clock;
    clock.start();
    ClickAsAPerson(button == Button::Testar ? w->btnTestar : w->btnSalvar);
    const qint64 waited = clock.elapsed();

    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Consultando o servidor…")});
    if (how == PressBy::Space || how == PressBy::Enter) {
        EXPECT_TRUE(watcher.cancelFocused) << "\"Cancelar\" did not have the focus";
    }
    EXPECT_LT(waited, 10000) << "ended by the time-out, not by \"Cancelar\"";
    EXPECT_GE(watcher.ticksDuringRequest, 2);
    EXPECT_EQ(typedMeanwhile, QStringLiteral("medico"));
    EXPECT_EQ(watcher.asked, QStringList());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(w->lblResultado->text().contains(QStringLiteral("cancelado"))) << w->lblResultado->text().toStdString();
    if (button == Button::Salvar) {
        EXPECT_TRUE(w->lblResultado->text().contains(QStringLiteral("Nada foi gravado.")));
    }
    EXPECT_EQ(w->lblDetalhe->text(), QStringLiteral("REST request failed: Cancelled by the user"));
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    EXPECT_EQ(w->findChild<TfrmAguarde*>(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConfigureWaitTest,
    ::testing::Combine(::testing::Values(Button::Testar, Button::Salvar),
                       ::testing::Values(PressBy::Click, PressBy::Escape, PressBy::Space, PressBy::Enter)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Button::Testar ? "Testar" : "Salvar") +
               Name(std::get<1>(info.param));
    });

// While the server is asked, a close of the window is refused like any other input.
TEST(ConfigureWaitClose, RefusedWhileTheServerIsAsked) {
    ScriptedServer server;
    ScriptedReply slow;
    slow.status = 401;
    slow.delayMs = 1500;
    server.onResource("GET", "Sistema/1", slow);
    QTemporaryDir home;
    ServerConfigWindow w(home.filePath(QStringLiteral("KLV-COVID19.ini")));
    w.Waiter.showAfterMs = 600000;
    w.show();
    w.endereco->setText(QString::fromStdString(server.baseUrl()));
    std::optional<bool> closed;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!closed && QApplication::overrideCursor()) closed = w.windowHandle()->close();
    });
    during.start(5);
    ClickAsAPerson(w.btnTestar);
    ASSERT_TRUE(closed.has_value());
    EXPECT_FALSE(*closed);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.lblResultado->text().startsWith(QStringLiteral("O servidor respondeu, mas recusou")))
        << w.lblResultado->text().toStdString();
}

}  // namespace
