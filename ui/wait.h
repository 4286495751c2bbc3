#pragma once

#include <QDialog>

#include "client/rest.h"

class QLabel;
class QPushButton;

// The small modal window shown while a request to the server takes longer than a
// moment: what is awaited, the seconds so far, and "Cancelar".
class TfrmAguarde : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAguarde(QWidget* parent, const QString& what);
    void ShowElapsed(int seconds);

    QLabel* lblAguarde;
    QLabel* lblTempo;
    QPushButton* btnCancelarPedido;

signals:
    void cancelRequested();

protected:
    void reject() override;  // Escape
    void closeEvent(QCloseEvent* event) override;
};

// Runs each request of the window on a worker thread. The window keeps drawing and
// takes no input; the pointer is busy at once, and past `showAfterMs` the wait window
// appears. The wait's event loop is the one nested loop, as for a message window;
// handlers queued meanwhile run once the request has ended (TBusyScope).
class TRequestWaiter : public TRESTWaiter {
public:
    explicit TRequestWaiter(QWidget* window) : m_window(window) {}
    void Run(TRESTActivity activity, const std::function<void()>& transfer,
             const std::function<void()>& cancel) override;

    int showAfterMs = 500;
    // When set, what every wait window says in place of the activity's own words.
    QString what;

    static QString Text(TRESTActivity activity);

private:
    QWidget* m_window;
};
