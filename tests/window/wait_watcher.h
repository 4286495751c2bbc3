#pragma once
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <optional>

#include "tests/support/real_input.h"
#include "ui/wait.h"

// Watches for the wait window from a timer (the test's own code is blocked inside the
// handler that waits), records what it shows, and acts on it once.
class WaitWatcher : public QObject {
public:
    // Runs once, while the wait window is up; then "Cancelar" is pressed as a person would.
    std::function<void()> duringWait;
    std::optional<PressBy> cancel;

    QStringList texts;  // what was awaited, per wait window seen
    QString elapsedShown;
    bool mainWindowVisible = false;
    int mainWindowTab = -1;
    bool cancelFocused = false;  // "Cancelar" had the focus of its window when pressed

    explicit WaitWatcher(QWidget* mainWindow) : m_main(mainWindow) {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }

private:
    void poll() {
        auto* dialog = m_main->findChild<TfrmAguarde*>(QStringLiteral("frmAguarde"));
        if (!dialog || !dialog->isVisible() || dialog == m_last) return;
        m_last = dialog;
        texts << dialog->lblAguarde->text();
        elapsedShown = dialog->lblTempo->text();
        mainWindowVisible = m_main->isVisible();
        if (auto* tabs = m_main->findChild<QTabWidget*>(QStringLiteral("TabControl1"))) mainWindowTab = tabs->currentIndex();
        if (duringWait) duringWait();
        if (!cancel) return;
        cancelFocused = dialog->focusWidget() == dialog->btnCancelarPedido;
        PressAsAPerson(dialog->btnCancelarPedido, *cancel);
    }
    QWidget* m_main;
    QTimer m_timer;
    QPointer<TfrmAguarde> m_last;
};
