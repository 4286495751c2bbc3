#include "window/buttons.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>

bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

bool TRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TRadioButton::focusInEvent(QFocusEvent* event) {
    // QAbstractButton would take the other buttons of an exclusive group out of
    // the Tab chain here, so that Tab could never reach an unselected answer.
    QWidget::focusInEvent(event);
}

void TRadioButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    QButtonGroup* answers = group();
    if ((!back && !forward) || !answers || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    // The neighbour in the group's order takes the focus and the answer, as a click would.
    const QList<QAbstractButton*> buttons = answers->buttons();
    const int step = back ? -1 : 1;
    for (int i = buttons.indexOf(this) + step; i >= 0 && i < buttons.size(); i += step) {
        QAbstractButton* next = buttons.at(i);
        if (!next->isEnabled() || !next->isVisibleTo(window())) continue;
        next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        next->click();
        break;
    }
    event->accept();
}

namespace {

// Qt's own interface for a combo box gives its current item as its name on
// this platform; here the name is the control's accessible name (or its label)
// and the item is the value.
class AccessibleCombo : public QAccessibleWidget {
public:
    explicit AccessibleCombo(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
    }
};

QAccessibleInterface* ComboFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TComboBox") && object && object->isWidgetType())
        return new AccessibleCombo(static_cast<QComboBox*>(object));
    return nullptr;
}

}  // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(ComboFactory);
        return true;
    }();
    (void)installed;
}
