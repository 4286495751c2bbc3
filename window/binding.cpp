/*
 * Moves values between a TCovid19 record and a tab's controls, one FieldBinding row per control or
 * radio group. Each constructor sets the kind from the control's type and rejects a null pointer,
 * so SendBinding and LoadBinding can cast the controls back by kind without testing them. Check
 * boxes go through the record's flags, integer fields through its Id, and everything else through
 * its text. InTableOrder and Reordered build the orders that a TabBinding keeps for sending,
 * loading and clearing.
 */
#include "window/binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <stdexcept>

#include "window/widgets.h"

namespace {

// The controls as their kind says they are; the constructors took nothing else.
template <class W>
W* Control(const FieldBinding& b, qsizetype i = 0) {
    return static_cast<W*>(b.controls.at(i));
}

QWidget* Checked(QWidget* control) {
    // A null pointer from the form stops construction with a logic_error, so no binding ever holds
    // a null control.
    if (!control) throw std::logic_error("binding of a control the window lacks");
    return control;
}

bool IsInteger(Covid19Field f) { return TCovid19::Info(f).type == FieldType::Integer; }

// The stored value as the controls show it; `Id` is the one integer a control shows.
QString StoredText(const TCovid19& record, Covid19Field f) {
    // Every integer field reads the record's Id, whichever field `f` names.
    if (IsInteger(f)) return QString::number(record.GetId());
    return record.text(f);
}

void StoreText(TCovid19& record, Covid19Field f, const QString& text) {
    if (IsInteger(f)) {
        bool ok = false;
        const int value = text.toInt(&ok);
        // Text that does not parse as an int, the empty text included, stores Id 0: "42" stores
        // 42, and "12a" stores 0.
        record.SetId(ok ? value : 0);
        return;
    }
    record.setText(f, text);
}

}  // namespace

QString UpperAsciiLetters(const QString& text) {
    QString r = text;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

FieldBinding::FieldBinding(Covid19Field f, QLineEdit* edit, Spoken s, OnLoad onLoad)
    : kind(BindKind::Edit), field(f), controls{Checked(edit)}, spoken(std::move(s)),
      loadOnlyWhenNotEmpty(onLoad == OnLoad::OnlyWhenNotEmpty) {}

FieldBinding::FieldBinding(Covid19Field f, QPlainTextEdit* memo, Spoken s, OnLoad onLoad)
    : kind(BindKind::Memo), field(f), controls{Checked(memo)}, spoken(std::move(s)),
      loadOnlyWhenNotEmpty(onLoad == OnLoad::OnlyWhenNotEmpty) {}

FieldBinding::FieldBinding(Covid19Field f, QCheckBox* box, Spoken s)
    : kind(BindKind::Check), field(f), controls{Checked(box)}, spoken(std::move(s)) {}

FieldBinding::FieldBinding(Covid19Field f, std::initializer_list<QRadioButton*> group, Spoken s)
    : kind(BindKind::Radio), field(f), spoken(std::move(s)) {
    // Buttons keep the list's order. An empty list throws, and so does a yes/no question without
    // exactly two buttons.
    for (QRadioButton* button : group) controls.append(Checked(button));
    if (controls.isEmpty()) throw std::logic_error("radio group without buttons");
    if (spoken.yesNo && controls.size() != 2) throw std::logic_error("a yes/no question has two buttons");
}

FieldBinding::FieldBinding(Covid19Field f, QComboBox* combo, Spoken s, OnLoad onLoad)
    : kind(BindKind::Combo), field(f), controls{Checked(combo)}, spoken(std::move(s)),
      loadOnlyWhenNotEmpty(onLoad == OnLoad::OnlyWhenNotEmpty) {}

FieldBinding::FieldBinding(Covid19Field f, TDateEdit* date, Spoken s, OnLoad onLoad)
    : kind(BindKind::DateEdit), field(f), controls{Checked(date)}, spoken(std::move(s)),
      loadOnlyWhenNotEmpty(onLoad == OnLoad::OnlyWhenNotEmpty) {}

void SendBinding(const FieldBinding& b, TCovid19& record) {
    switch (b.kind) {
    case BindKind::Edit:
        StoreText(record, b.field, Control<QLineEdit>(b)->text());
        break;
    case BindKind::Memo: {
        // Lines go out joined by CR LF.
        QString text = Control<QPlainTextEdit>(b)->toPlainText();
        // Two lines "a" and "b" go out as "a\r\nb".
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        record.setText(b.field, text);
        break;
    }
    case BindKind::Check:
        record.setFlag(b.field, Control<QCheckBox>(b)->isChecked());
        break;
    case BindKind::Radio:
        for (QWidget* control : b.controls) {
            auto* button = static_cast<QRadioButton*>(control);
            // The first checked button's caption is stored. With none checked, the record's field
            // is left as it was, not emptied.
            if (button->isChecked()) {
                record.setText(b.field, button->text());
                break;
            }
        }
        break;
    case BindKind::Combo: {
        auto* combo = Control<QComboBox>(b);
        // With no item selected (index -1), the stored text stays unchanged.
        if (combo->currentIndex() >= 0) record.setText(b.field, combo->currentText());
        break;
    }
    case BindKind::DateEdit:
        record.setText(b.field, Control<TDateEdit>(b)->text());
        break;
    }
}

void LoadBinding(const FieldBinding& b, const TCovid19& record) {
    // Check boxes skip the empty test below, so the flag is applied on every load.
    if (b.kind == BindKind::Check) {
        Control<QCheckBox>(b)->setChecked(record.flag(b.field));
        return;
    }
    const QString value = StoredText(record, b.field);
    // With OnlyWhenNotEmpty, an empty stored text leaves the control's current content in place.
    if (b.loadOnlyWhenNotEmpty && value.isEmpty()) return;
    switch (b.kind) {
    case BindKind::Edit:
        // setText cuts to the edit's maximum length.
        ShowText(Control<QLineEdit>(b), value);
        break;
    case BindKind::Memo: {
        // Static, so the pattern is built once. "\r\n" comes first so that a CR LF pair becomes
        // one line break, not two.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QString text = value;
        text.replace(lineBreak, QStringLiteral("\n"));
        Control<QPlainTextEdit>(b)->setPlainText(text);
        break;
    }
    case BindKind::Radio:
        for (QWidget* control : b.controls) {
            auto* button = static_cast<QRadioButton*>(control);
            // Each button gets its own exact comparison of caption and value, case included.
            SetRadioChecked(button, value == button->text());
        }
        break;
    case BindKind::Combo: {
        auto* combo = Control<QComboBox>(b);
        const QString wanted = UpperAsciiLetters(value);
        int found = -1;
        // The search stops at the first match and compares a to z without case, so "feminino"
        // selects "Feminino". With no match, `found` stays -1 and the combo is left with no
        // current item.
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (UpperAsciiLetters(combo->itemText(i)) == wanted) found = i;
        combo->setCurrentIndex(found);
        break;
    }
    case BindKind::DateEdit:
        // A text that is not a date is shown as stored and leaves the date alone.
        Control<TDateEdit>(b)->setText(value);
        break;
    // Check boxes returned above; this case keeps the switch covering every kind.
    case BindKind::Check:
        break;
    }
}

void ClearControl(QWidget* w) {
    // QRadioButton is tested first because it is itself a QAbstractButton and would otherwise take
    // the generic branch.
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        SetRadioChecked(radio, false);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setChecked(false);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(-1);
    } else if (auto* date = qobject_cast<TDateEdit*>(w)) {
        date->setText(QString());  // the date stays
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->clear();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->clear();
    } else {
        // An unsupported control type throws with its object name, so the first clear of a tab
        // listing one fails.
        throw std::logic_error("no empty state for control " + w->objectName().toStdString());
    }
}

TabBinding InTableOrder(const std::vector<FieldBinding>& table) {
    // Send and load both copy the table. Clear gets every control of every row, radio buttons
    // included, in table order.
    TabBinding tab{table, table, {}};
    for (const FieldBinding& b : table) tab.clear += b.controls;
    return tab;
}

std::vector<FieldBinding> Reordered(const std::vector<FieldBinding>& table, const QList<QWidget*>& order) {
    std::vector<FieldBinding> result;
    for (const QWidget* control : order)
        for (const FieldBinding& b : table)
            if (b.controls.first() == control) result.push_back(b);
    return result;
}
