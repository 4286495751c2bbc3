#pragma once

#include <QString>
#include <functional>

class QWidget;

// Runs a window handler; an error it raises ends the handler and is shown in the
// application's error box (message plus the full-stop rule, one OK button).
void RunGuarded(QWidget* parent, const std::function<void()>& handler);

// The error box text: a full stop is added when the last character's code is above '.'.
QString ErrorBoxText(const QString& message);

// Shows the application's error box: the advice (when given) above the message with
// the full-stop rule, one OK button.
void ShowErrorBox(QWidget* parent, const QString& advice, const QString& message);
