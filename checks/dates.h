#pragma once

#include <QString>

class QDate;
class QDateTime;

// True when the text has at least 10 characters and reads as a date (optionally
// with a time of day, or a time alone) in day/month/year with "/". Never raises.
bool Isdate(const QString& aData);

// Converts the text as Isdate does; returns false when it does not convert.
// The result is a local date-time (a date alone stands for its midnight).
bool TextToDateTime(const QString& text, QDateTime& result);

// A date alone in day/month/year with "/" (blanks around allowed); false otherwise.
bool TextToDate(const QString& text, QDate& result);

// The format every date is shown and written in: dd/MM/yyyy, whatever the
// desktop's language.
QString ShortDateFormat();
