#include "tests/support/modal_answerer.h"

#include "ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Keys go where a user's would: to the control that has the focus in the window.
QWidget* keyTarget(QWidget* window) {
    QWidget* f = window->focusWidget();
    return f ? f : window;
}
}  // namespace

ModalAnswerer::ModalAnswerer() : m_timer(new QTimer(this)) {
    m_timer->setInterval(5);
    connect(m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer->start();
}

ModalAnswerer::~ModalAnswerer() { m_timer->stop(); }

void ModalAnswerer::enqueue(const QString& answer) { m_queue.append(answer); }

QStringList ModalAnswerer::messages() const {
    QStringList out;
    for (const ModalSeen& s : m_seen)
        out.append(s.message);
    return out;
}

void ModalAnswerer::poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return;
    // The wait window of a request is the tests' to watch and cancel, not to answer.
    if (w->objectName() == QLatin1String("frmAguarde"))
        return;
    // A window is answered once; if it is still up on the next tick (its exec()
    // has not returned yet), leave it alone.
    for (const QPointer<QWidget>& done : std::as_const(m_answered))
        if (done == w)
            return;
    m_answered.removeAll(QPointer<QWidget>());
    m_answered.append(QPointer<QWidget>(w));

    // No polling while the inspector looks at the window.
    m_timer->stop();
    const QPointer<QWidget> guard(w);

    ModalSeen seen;
    seen.title = w->windowTitle();
    if (auto* box = qobject_cast<TfrmMessageBox*>(w)) {
        seen.kind = QStringLiteral("message");
        seen.message = box->lblMensagem->text();
        seen.btn1Text = box->btn1->text();
        seen.btn2Text = box->btn2->text();
        seen.btn1Visible = box->btn1->isVisible();
        seen.btn2Visible = box->btn2->isVisible();
        if (!m_queue.isEmpty())
            seen.answer = m_queue.takeFirst();
        else  // the default button, or the window's close when it is hidden
            seen.answer = seen.btn2Visible ? QStringLiteral("btn2") : QStringLiteral("close");
    } else if (auto* mb = qobject_cast<QMessageBox*>(w)) {
        seen.kind = QStringLiteral("error");
        seen.message = mb->text();
        seen.answer = QStringLiteral("OK");
    } else {
        seen.kind = QStringLiteral("other");
        seen.answer = QStringLiteral("close");
    }
    m_seen.append(seen);

    if (m_inspector)
        m_inspector(w);
    // Polling again before answering: code run by the answer may open the next
    // modal window inside this call.
    m_timer->start();

    if (guard) {
        const QString& a = seen.answer;
        if (auto* box = qobject_cast<TfrmMessageBox*>(guard.data())) {
            if (a == QLatin1String("btn1") || a == QLatin1String("btn2")) {
                QPushButton* button = a == QLatin1String("btn1") ? box->btn1 : box->btn2;
                // A user cannot press a button that is not shown: the test expected
                // another window, so report it and close this one.
                if (button->isVisible() && button->isEnabled()) {
                    button->click();
                } else {
                    ADD_FAILURE() << "ModalAnswerer: " << a.toStdString() << " is not shown in the message \""
                                  << seen.message.toStdString() << "\"";
                    box->close();
                }
            } else if (a == QLatin1String("escape"))
                QTest::keyClick(keyTarget(box), Qt::Key_Escape);
            else if (a == QLatin1String("enter"))
                QTest::keyClick(keyTarget(box), Qt::Key_Return);
            else  // "close" or anything unknown: close by the window
                box->close();
        } else if (auto* mb = qobject_cast<QMessageBox*>(guard.data())) {
            if (QAbstractButton* ok = mb->button(QMessageBox::Ok))
                ok->click();
            else
                mb->close();
        } else {
            guard->close();
        }
    }
}
