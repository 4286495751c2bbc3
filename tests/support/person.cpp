#include "tests/support/person.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

namespace {

QPoint ClickPoint(QWidget* widget) {
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        // Where the box is drawn: a caption narrower than the widget leaves empty room that takes no click.
        QStyleOptionButton option;
        option.initFrom(widget);
        const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
        const QRect box = widget->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, widget);
        if (box.isValid()) return box.center();
    }
    return widget->rect().center();
}

// The part of a compound field that takes the typing.
QWidget* TypingTarget(QWidget* field) {
    if (field->focusProxy()) return field->focusProxy();
    for (QWidget* child : field->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->focusPolicy() & Qt::ClickFocus && child->inherits("QLineEdit")) return child;
    return field;
}

}  // namespace

void PersonClick(QWidget* widget) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, ClickPoint(widget)));
    QCoreApplication::processEvents();
}

void PersonKey(QWidget* anyInWindow, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(anyInWindow->window()->windowHandle(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

void PersonType(QWidget* field, const QString& text) {
    QWidget* target = TypingTarget(field);
    PersonClick(target);
    PersonKey(target, Qt::Key_A, Qt::ControlModifier);
    PersonKeys(target, text);
}

void PersonKeys(QWidget* anyInWindow, const QString& text) {
    QWindow* window = anyInWindow->window()->windowHandle();
    for (const QChar c : text) {
        if ((c.isLetterOrNumber() && c.unicode() < 128) || QStringLiteral(" .,-/@:").contains(c)) {
            QTest::keyClick(window, c.toLatin1());
        } else {
            // A character without a key of its own on the test keyboard (an accented
            // letter, a quote): the text alone, as an input method hands it over.
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCoreApplication::processEvents();
    }
}

bool PersonChoose(QComboBox* combo, const QString& text) {
    const int row = combo->findText(text, Qt::MatchExactly);
    if (row < 0) return false;
    PersonClick(combo);
    QAbstractItemView* list = combo->view();
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, 5000)) return false;
    // The list ignores a release that comes too soon after it opened (the end of the opening click).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex index = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(index);
    QWidget* viewport = list->viewport();
    QWidget* top = viewport->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, viewport->mapTo(top, list->visualRect(index).center()));
    return QTest::qWaitFor([&] { return !list->isVisible(); }, 5000) && combo->currentIndex() == row;
}
