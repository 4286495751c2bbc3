#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "records/covid19.h"

class QWidget;

// How one control (or one radio group) is bound to a record property. The kind
// follows the control: edit, memo, check box, radio group, combo box, date edit.
enum class BindKind { Edit, Memo, Check, Radio, Combo, DateEdit };

struct Binding {
    BindKind kind;
    Covid19Field field;
    QStringList controls;  // object names; a radio group's buttons in the order they are tested/set
    bool loadOnlyWhenNotEmpty = false;  // the stored text is put in only when it is not empty
};

// A tab's binding: the send walks `send`, the load `load`, the clear resets the
// controls named in `clear`, each in its own order.
struct TabBinding {
    std::vector<Binding> send;
    std::vector<Binding> load;
    QStringList clear;
};

// The binding conventions, implemented once per kind of control. `root` is the
// main window; controls are found by object name among its descendants.
void SendBinding(QWidget* root, const Binding& b, TCovid19& record);
void LoadBinding(QWidget* root, const Binding& b, const TCovid19& record);
void ClearControl(QWidget* root, const QString& controlName);

// The text with only the letters a to z turned into capitals (how CRMs and
// combo box items are compared).
QString UpperAsciiLetters(const QString& text);

// The rows of `table` whose first control is named in `order`, in that order.
std::vector<Binding> Reordered(const std::vector<Binding>& table, const QStringList& order);
