#include "window/accessibility.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "window/widgets.h"

namespace {

QString ChoiceName(const QString& question, const QComboBox* combo) {
    const QString chosen = combo->currentIndex() >= 0 ? combo->currentText().trimmed() : QString();
    return chosen.isEmpty() ? question : question + QStringLiteral(": ") + chosen;
}

// A screen reader on Linux takes a drop-down's name as the whole of what it
// says about the choice: a name of our own hides the chosen item, so the name
// carries the question and the item, and follows every change of the item.
void NameChoice(QComboBox* combo, const QString& question) {
    combo->setAccessibleName(ChoiceName(question, combo));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo, question] { combo->setAccessibleName(ChoiceName(question, combo)); });
}

// The text part of a date edit is what takes the focus and what a reader
// announces: it carries the name itself, whether or not its page was ever shown.
void NameDate(TDateEdit* date, const QString& name, const QString& description) {
    date->setAccessibleName(name);
    date->lineEdit()->setAccessibleName(name);
    if (!description.isEmpty()) {
        date->setAccessibleDescription(description);
        date->lineEdit()->setAccessibleDescription(description);
    }
    date->calendarButton()->setAccessibleName(QStringLiteral("Abrir calendário de ") + name);
}

}  // namespace

void NameControl(QWidget* control, const Spoken& spoken) {
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && !spoken.name.isEmpty()) {
        NameChoice(combo, spoken.name);
        if (!spoken.description.isEmpty()) control->setAccessibleDescription(spoken.description);
        return;
    }
    if (auto* date = qobject_cast<TDateEdit*>(control); date && !spoken.name.isEmpty()) {
        NameDate(date, spoken.name, spoken.description);
        return;
    }
    if (!spoken.name.isEmpty()) control->setAccessibleName(spoken.name);
    if (!spoken.description.isEmpty()) control->setAccessibleDescription(spoken.description);
}

void NameControls(const std::vector<FieldBinding>& table) {
    for (const FieldBinding& b : table) {
        for (qsizetype i = 0; i < b.controls.size(); ++i) {
            Spoken spoken = b.spoken;
            if (spoken.yesNo) spoken.name += i == 0 ? QStringLiteral(": Sim") : QStringLiteral(": Não");
            NameControl(b.controls.at(i), spoken);
        }
    }
}
