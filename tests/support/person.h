#pragma once
// What a person does with the mouse and the keyboard, sent through the window
// system (the path of real input), so that filters on the window and the
// application see it as they see a user.
#include <QString>

class QComboBox;
class QWidget;

// A left click on `widget`: on the box of a check box or radio button,
// elsewhere in the middle.
void PersonClick(QWidget* widget);

// One key, with modifiers, to the window that holds the focus.
void PersonKey(QWidget* anyInWindow, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types `text` a key at a time into the control with the focus.
void PersonKeys(QWidget* anyInWindow, const QString& text);

// Clicks into `field` (an edit, a memo, a date edit), selects what it holds
// and types `text` over it, a key at a time.
void PersonType(QWidget* field, const QString& text);

// Opens the drop-down with a click and clicks the item that reads `text`.
// Returns false when the list did not open or holds no such item.
bool PersonChoose(QComboBox* combo, const QString& text);
