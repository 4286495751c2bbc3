// What keeps the physician's answers: a typed date that is not one is said, not
// dropped or sent, and a close that would lose answers not sent asks first.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

void SayInvalidDate() {
    ApplicationShowMessage(QStringLiteral("Data inválida!"), QStringLiteral("Data"), QString(), QStringLiteral("Ok"));
}

// One control's answer as text; the kind prefix keeps an empty text apart from
// an unselected combo box.
QString StateOf(const QWidget* w) {
    if (auto* date = qobject_cast<const TDateEdit*>(w)) return QStringLiteral("d:") + date->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return QStringLiteral("e:") + edit->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) return QStringLiteral("m:") + memo->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return QStringLiteral("c:%1").arg(combo->currentIndex());
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isChecked() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    return QStringLiteral("?");
}

}  // namespace

void TForm_KLV_Covid19::ShowPageOf(QWidget* control) {
    for (int i = 0; i < TabControl1->count(); ++i)
        if (TabControl1->widget(i)->isAncestorOf(control)) TabControl1->setCurrentIndex(i);
}

void TForm_KLV_Covid19::DateEditExit(TDateEdit* edit) {
    if (!edit->typedNonDate()) return;
    SayInvalidDate();
    // The person may have left for another tab: the field is shown again to take the focus.
    ShowPageOf(edit);
    ForceFocus(edit);
}

bool TForm_KLV_Covid19::ValidaDatas() {
    for (TDateEdit* edit : findChildren<TDateEdit*>()) {
        if (!edit->typedNonDate()) continue;
        SayInvalidDate();
        ShowPageOf(edit);
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

QStringList TForm_KLV_Covid19::AnswersShown() const {
    QStringList shown;
    for (const TabBinding& tab : m_bindings)
        for (const FieldBinding& b : tab.send)
            for (const QWidget* control : b.controls) shown << control->objectName() + u'=' + StateOf(control);
    return shown;
}

void TForm_KLV_Covid19::KeepAnswersShown() {
    m_answersKept = AnswersShown();
    m_answersKeptValid = true;
}

bool TForm_KLV_Covid19::HasUnsentAnswers() const {
    return m_answersKeptValid && AnswersShown() != m_answersKept;
}

void TForm_KLV_Covid19::closeEvent(QCloseEvent* event) {
    // Nothing is lost without a word; the default answer keeps the window.
    bool close = false;
    RunGuarded(this, [&] {
        close = !HasUnsentAnswers() ||
                ApplicationShowMessage(QStringLiteral("Deseja fechar e perder as respostas não enviadas?"),
                                       QStringLiteral("Vaskarol-KLV-Covid19"), QStringLiteral("Sim"),
                                       QStringLiteral("Não")) == 1;
    });
    if (close)
        event->accept();
    else
        event->ignore();
}
