#pragma once

#include <QString>

// True when the text is an acceptable CPF (check digits, with the clean-up of
// at most two dots and one hyphen). Never raises.
bool ValidaCPF(const QString& text);
