#pragma once
// Input that takes the path of a person's: through the window system to the
// widget's top-level QWindow, then on to the widget Qt finds there. Filters at
// the window or application level see it as they see real input.
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

inline QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

inline QPoint PointInWindow(QWidget* widget) { return widget->mapTo(widget->window(), widget->rect().center()); }

// A left click on the middle of `widget`.
inline void ClickAsAPerson(QWidget* widget) {
    QTest::mouseClick(WindowOf(widget), Qt::LeftButton, {}, PointInWindow(widget));
}

// Clicks into `field` and types `text` (ASCII) key by key on its window.
inline void TypeAsAPerson(QWidget* field, const QString& text) {
    ClickAsAPerson(field);
    for (QChar c : text) QTest::keyClick(WindowOf(field), c.toLatin1());
}

// The ways a person ends a wait with its button: a click on it, Escape on its
// window, Space or Enter with the button focused.
enum class PressBy { Click, Escape, Space, Enter };

inline std::string Name(PressBy how) {
    switch (how) {
    case PressBy::Click: return "Click";
    case PressBy::Escape: return "Escape";
    case PressBy::Space: return "Space";
    case PressBy::Enter: return "Enter";
    }
    return "?";
}

inline void PressAsAPerson(QPushButton* button, PressBy how) {
    switch (how) {
    case PressBy::Click: ClickAsAPerson(button); break;
    case PressBy::Escape: QTest::keyClick(WindowOf(button), Qt::Key_Escape); break;
    case PressBy::Space: QTest::keyClick(WindowOf(button), Qt::Key_Space); break;
    case PressBy::Enter: QTest::keyClick(WindowOf(button), Qt::Key_Return); break;
    }
}
