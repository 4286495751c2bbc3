#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// True when the text is an acceptable CPF (check digits, with the clean-up of
// at most two dots and one hyphen). Never raises.
bool ValidaCPF(const QString& text);

// True when the text has at least 10 characters and reads as a date (optionally
// with a time of day, or a time alone) in day/month/year with "/". Never raises.
bool Isdate(const QString& aData);

// Converts the text as Isdate does; returns false when it does not convert.
// The result is a local date-time (a date alone stands for its midnight).
class QDateTime;
bool TextToDateTime(const QString& text, QDateTime& result);

// A date alone in day/month/year with "/" (blanks around allowed); false otherwise.
class QDate;
bool TextToDate(const QString& text, QDate& result);

// The format every date is shown and written in: dd/MM/yyyy, whatever the
// desktop's language.
QString ShortDateFormat();

// Shows a new modal message window; returns 1 for the first button, 2 for the
// second or any other way of closing it. An empty caption hides its button.
int ApplicationShowMessage(const QString& aMsg, const QString& aTitulo,
                           const QString& aCaptionBotao1, const QString& aCaptionBotao2);

// The computer's IPv4 address (the last one its name resolves to) and its name
// (at most 15 characters); empty on any failure.
QString GetLocalIP();
QString GetLocalComputerName();

// Gives the focus to the control once the current event and focus change are
// over. A control hidden, disabled or destroyed by then is left alone.
void ForceFocus(QWidget* control);

// Runs a window handler; an error it raises ends the handler and is shown in the
// application's error box (message plus the full-stop rule, one OK button).
void RunGuarded(QWidget* parent, const std::function<void()>& handler);

// The error box text: a full stop is added when the last character's code is above '.'.
QString ErrorBoxText(const QString& message);

// Shows the application's error box: the advice (when given) above the message with
// the full-stop rule, one OK button.
void ShowErrorBox(QWidget* parent, const QString& advice, const QString& message);

// While a request is under way (a TBusyScope is alive) the window takes no input and
// no handler may run inside the one that made the request. Work queued with
// PostWhenIdle (exit handlers, tab clicks, ForceFocus) runs from the event loop once
// no request is under way, in the order it was queued; it is dropped when `context`
// is destroyed first.
class TBusyScope {
public:
    TBusyScope();
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};
bool IsBusy();
void PostWhenIdle(QObject* context, std::function<void()> work);

// Installs Qt's own Brazilian Portuguese texts (edit menus, the calendar, standard
// buttons) whatever the desktop's language; false when they are not installed.
bool LoadPortugueseQtTexts();
