#pragma once

#include <QString>

// Blanks in the sense of the program's trimming rules: every character of code 32
// and below (controls as well as the space), nothing above it.
bool IsBlankChar(QChar c);

// The text without the blanks at either end.
QString TrimBlanks(const QString& s);

// True when nothing but blanks is left (an empty text too).
bool IsBlank(const QString& s);
