#pragma once

#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QToolButton;
class QRadioButton;
class QCalendarWidget;

// Applies the dynamic properties the page forms set: `fontPx` (pixel size) and
// `fontBold`, on every descendant of `root` that has them. `fontPx` 0 gives the
// application's standard font, for a control that must not inherit its parent's.
void ApplyFonts(QWidget* root);

// Selects or unselects a radio button; unselecting works inside an exclusive
// group too (which by itself refuses to leave no button selected).
void SetRadioChecked(QRadioButton* button, bool checked);

// Puts a text into an edit and shows it from its start, as a loaded or looked-up
// value should read (QLineEdit would otherwise scroll to the end of a long text).
void ShowText(QLineEdit* edit, const QString& text);

// True for a key press that types a character other than the digits 0-9 (keys
// that type nothing, Backspace, and Ctrl or Alt combinations pass).
bool IsTypedNonDigit(const QKeyEvent* event);

// The date mask: "/" appended when the text has exactly 2 or 5 characters, the
// caret put at the end with nothing selected. It looks only at the length.
void AppendDateSlash(QLineEdit* edit);

// Date edit: a text with a drop-down calendar. The date is kept apart from the
// text; picking a date writes it as dd/MM/yyyy; an empty text shows no date.
// It is typed as the birth date is: digits only (at most ten characters) with
// the date mask, so 20112026 shows as 20/11/2026. Once the field is left, a
// typed date is written as dd/MM/yyyy and becomes the date; a typed text that
// is not a date is kept as typed (typedNonDate() tells the window, which says
// so). Text set by the program (a load) is shown as given.
// Alt+Down or F4 opens the calendar. The accessible name and description given
// to the date edit itself pass on to its text (the part that takes the focus)
// and name its button ("Abrir calendário de " + name); they are taken up when
// the edit is first shown, each time it is shown and each time it takes the focus.
class TDateEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate)
public:
    explicit TDateEdit(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);  // the date follows when the text reads as one
    QDate date() const { return m_date; }
    void setDate(const QDate& date);    // also writes the text
    // True when the text was typed (not set by the program) and is neither blank
    // nor a date: what must not be sent or left without a word.
    bool typedNonDate() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }
    // The drop-down calendar while it is open (null once it has closed and gone).
    QCalendarWidget* calendar() const;
    void openCalendar();

signals:
    void datePicked(const QDate& date);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settleTypedText();
    void pick(const QDate& date);
    void passOnAccessibleNames();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QPointer<QCalendarWidget> m_calendar;
    QDate m_date;
    QString m_settled;  // the text last set by the program or settled as a date
};

// Memo: at most `maxTyped` characters can be typed or pasted; text set by the
// program is not cut.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    void setMaxTyped(int n) { m_maxTyped = n; }
    int maxTyped() const { return m_maxTyped; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int m_maxTyped = 500;
};
