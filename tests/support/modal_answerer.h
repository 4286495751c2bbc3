#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

// Answers modal windows as a user would, while a test drives the window, and
// records what each one showed. Handles the message window (buttons "btn1",
// "btn2", "close" for closing it by the window, "escape" and "enter" for those
// keys) and the application's error box (always "OK"; it takes nothing from the
// queue). With no answer queued it presses the default button (btn2). Asking
// for a button that is not shown is a test failure (the window is closed).
// Any other modal window is recorded as kind "other" and closed.
// It polls from a timer, so it also answers a window whose exec() runs inside
// the code under test.
struct ModalSeen {
    QString kind;  // "message", "error" or "other"
    QString title;
    QString message;
    QString btn1Text, btn2Text;
    bool btn1Visible = false, btn2Visible = false;
    QString answer;  // what was done: "btn1", "btn2", "close", "escape", "enter", "OK"
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    void enqueue(const QString& answer);  // "btn1", "btn2", "close", "escape", "enter"
    const QList<ModalSeen>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }
    QStringList messages() const;
    QStringList pending() const { return m_queue; }  // answers not used yet

    // Called with each modal window just before it is answered (to look at its
    // widgets, geometry or the focus while it is open).
    void setInspector(std::function<void(QWidget*)> inspector) { m_inspector = std::move(inspector); }

private:
    void poll();
    QTimer* m_timer;
    QStringList m_queue;
    QList<ModalSeen> m_seen;
    std::function<void(QWidget*)> m_inspector;
    QList<QPointer<QWidget>> m_answered;
};
