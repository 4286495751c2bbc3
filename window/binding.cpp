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

template <class W>
W* Find(QWidget* root, const QString& name) {
    W* w = qobject_cast<W*>(FindControl(root, name));
    if (!w) throw std::logic_error("binding names a control the window lacks: " + name.toStdString());
    return w;
}

bool IsInteger(Covid19Field f) { return TCovid19::Info(f).type == FieldType::Integer; }

// The stored value as the controls show it; `Id` is the one integer a control shows.
QString StoredText(const TCovid19& record, Covid19Field f) {
    if (IsInteger(f)) return QString::number(record.GetId());
    return record.text(f);
}

void StoreText(TCovid19& record, Covid19Field f, const QString& text) {
    if (IsInteger(f)) {
        bool ok = false;
        const int value = text.toInt(&ok);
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

void SendBinding(QWidget* root, const Binding& b, TCovid19& record) {
    switch (b.kind) {
    case BindKind::Edit:
        StoreText(record, b.field, Find<QLineEdit>(root, b.controls.at(0))->text());
        break;
    case BindKind::Memo: {
        // Lines go out joined by CR LF.
        QString text = Find<QPlainTextEdit>(root, b.controls.at(0))->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        record.setText(b.field, text);
        break;
    }
    case BindKind::Check:
        record.setFlag(b.field, Find<QAbstractButton>(root, b.controls.at(0))->isChecked());
        break;
    case BindKind::Radio:
        for (const QString& name : b.controls) {
            auto* button = Find<QRadioButton>(root, name);
            if (button->isChecked()) {
                record.setText(b.field, button->text());
                break;
            }
        }
        break;
    case BindKind::Combo: {
        auto* combo = Find<QComboBox>(root, b.controls.at(0));
        if (combo->currentIndex() >= 0) record.setText(b.field, combo->currentText());
        break;
    }
    case BindKind::DateEdit:
        record.setText(b.field, Find<TDateEdit>(root, b.controls.at(0))->text());
        break;
    }
}

void LoadBinding(QWidget* root, const Binding& b, const TCovid19& record) {
    if (b.kind == BindKind::Check) {
        Find<QAbstractButton>(root, b.controls.at(0))->setChecked(record.flag(b.field));
        return;
    }
    const QString value = StoredText(record, b.field);
    if (b.loadOnlyWhenNotEmpty && value.isEmpty()) return;
    switch (b.kind) {
    case BindKind::Edit:
        // setText cuts to the edit's maximum length.
        ShowText(Find<QLineEdit>(root, b.controls.at(0)), value);
        break;
    case BindKind::Memo: {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QString text = value;
        text.replace(lineBreak, QStringLiteral("\n"));
        Find<QPlainTextEdit>(root, b.controls.at(0))->setPlainText(text);
        break;
    }
    case BindKind::Radio:
        for (const QString& name : b.controls) {
            auto* button = Find<QRadioButton>(root, name);
            SetRadioChecked(button, value == button->text());
        }
        break;
    case BindKind::Combo: {
        auto* combo = Find<QComboBox>(root, b.controls.at(0));
        const QString wanted = UpperAsciiLetters(value);
        int found = -1;
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (UpperAsciiLetters(combo->itemText(i)) == wanted) found = i;
        combo->setCurrentIndex(found);
        break;
    }
    case BindKind::DateEdit:
        // A text that is not a date is shown as stored and leaves the date alone.
        Find<TDateEdit>(root, b.controls.at(0))->setText(value);
        break;
    case BindKind::Check:
        break;
    }
}

void ClearControl(QWidget* root, const QString& controlName) {
    QWidget* w = Find<QWidget>(root, controlName);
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
        throw std::logic_error("no empty state for control " + controlName.toStdString());
    }
}

std::vector<Binding> Reordered(const std::vector<Binding>& table, const QStringList& order) {
    std::vector<Binding> result;
    for (const QString& name : order)
        for (const Binding& b : table)
            if (!b.controls.isEmpty() && b.controls.first() == name) result.push_back(b);
    return result;
}
