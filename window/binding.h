#pragma once

#include <QList>
#include <QString>
#include <initializer_list>
#include <vector>

#include "records/covid19.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;
class TDateEdit;

// What assistive technology reads for a bound control: the label or question
// the physician sees beside it. Without a name the control's own caption (a
// check box, a radio button) is read, with the question it answers as the
// description. A drop-down is named by its question and the item chosen
// ("SEXO/GÊNERO: Feminino"), kept up to date.
struct Spoken {
    QString name;
    QString description;
    // The two buttons of a yes/no question (the "Sim" button first) carry the
    // question in their names: name + ": Sim", name + ": Não".
    bool yesNo = false;
};
inline Spoken Said(const QString& name, const QString& description = {}) { return {name, description}; }
inline Spoken About(const QString& question) { return {{}, question}; }
inline Spoken YesNo(const QString& question, const QString& wholeQuestion) { return {question, wholeQuestion, true}; }

// The kind of a binding follows the control's type: an edit, a memo, a check
// box, a radio group, a combo box or a date edit.
enum class BindKind { Edit, Memo, Check, Radio, Combo, DateEdit };

// Whether an empty stored value is put into the control on a load.
enum class OnLoad { Always, OnlyWhenNotEmpty };

// How one control (or one radio group) is bound to a record property, and what
// a screen reader says for it. Built from the generated form's own pointers,
// so a control the form lacks, or one of the wrong kind, does not compile.
struct FieldBinding {
    FieldBinding(Covid19Field field, QLineEdit* edit, Spoken spoken = {}, OnLoad onLoad = OnLoad::Always);
    FieldBinding(Covid19Field field, QPlainTextEdit* memo, Spoken spoken = {}, OnLoad onLoad = OnLoad::Always);
    FieldBinding(Covid19Field field, QCheckBox* box, Spoken spoken = {});
    // The buttons in the order they are tested and set.
    FieldBinding(Covid19Field field, std::initializer_list<QRadioButton*> group, Spoken spoken = {});
    FieldBinding(Covid19Field field, QComboBox* combo, Spoken spoken = {}, OnLoad onLoad = OnLoad::Always);
    FieldBinding(Covid19Field field, TDateEdit* date, Spoken spoken = {}, OnLoad onLoad = OnLoad::Always);

    BindKind kind;
    Covid19Field field;
    QList<QWidget*> controls;  // the control, or a radio group's buttons
    Spoken spoken;
    bool loadOnlyWhenNotEmpty = false;  // the stored text is put in only when it is not empty
};

// A tab's binding: the send walks `send`, the load `load`, the clear resets
// `clear`, each in its own order.
struct TabBinding {
    std::vector<FieldBinding> send;
    std::vector<FieldBinding> load;
    QList<QWidget*> clear;
};

// A tab whose send, load and clear all follow its table.
TabBinding InTableOrder(const std::vector<FieldBinding>& table);

// The rows of `table` whose first control is in `order`, in that order.
std::vector<FieldBinding> Reordered(const std::vector<FieldBinding>& table, const QList<QWidget*>& order);

// The binding conventions, implemented once per kind of control.
void SendBinding(const FieldBinding& b, TCovid19& record);
void LoadBinding(const FieldBinding& b, const TCovid19& record);
void ClearControl(QWidget* control);

// The text with only the letters a to z turned into capitals (how CRMs and
// combo box items are compared).
QString UpperAsciiLetters(const QString& text);
