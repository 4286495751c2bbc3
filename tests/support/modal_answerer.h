#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Answers modal windows as a user would, while a test drives the window, and
// records what each one showed. Handles the message window (buttons "btn1",
// "btn2", or "close" for any other way of closing it) and the application's
// error box ("OK"). With no answer queued it presses the default button.
struct ModalSeen {
    QString kind;  // "message" or "error"
    QString title;
    QString message;
    QString btn1Text, btn2Text;
    bool btn1Visible = false, btn2Visible = false;
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    void enqueue(const QString& answer);  // "btn1", "btn2", "close"
    const QList<ModalSeen>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }
    QStringList messages() const;

private:
    void poll();
    QTimer* m_timer;
    QStringList m_queue;
    QList<ModalSeen> m_seen;
};
