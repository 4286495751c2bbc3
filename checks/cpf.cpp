#include "checks/cpf.h"

namespace {

// Removes the first occurrence of c, if any.
void removeFirst(QString& s, QChar c) {
    const qsizetype i = s.indexOf(c);
    if (i >= 0)
        s.remove(i, 1);
}

bool digitValue(QChar c, int& value) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return false;
    value = c.unicode() - '0';
    return true;
}

// Check digit over the first n characters with weights n+1 down to 2;
// false when one of them is not a digit.
bool checkDigit(const QString& s, int n, int& digit) {
    int sum = 0;
    for (int p = 0; p < n; ++p) {
        int v = 0;
        if (!digitValue(s.at(p), v))
            return false;
        sum += v * (n + 1 - p);
    }
    digit = ((11 - sum % 11) % 11) % 10;
    return true;
}

}  // namespace

bool ValidaCPF(const QString& text) {
    if (text.isEmpty())
        return false;
    // The repeated-digit rule compares with the first character as typed.
    const QChar first = text.at(0);

    // At most two dots and one hyphen go, wherever they stand.
    QString s = text;
    removeFirst(s, QLatin1Char('.'));
    removeFirst(s, QLatin1Char('.'));
    removeFirst(s, QLatin1Char('-'));

    if (s.isEmpty())
        return false;
    bool allSame = true;
    for (QChar c : std::as_const(s))
        if (c != first) {
            allSame = false;
            break;
        }
    if (allSame)
        return false;

    // Only the first eleven characters carry the check; more are tolerated.
    if (s.size() < 11)
        return false;
    int d1 = 0, d2 = 0;
    if (!checkDigit(s, 9, d1) || QString::number(d1) != s.mid(9, 1))
        return false;
    if (!checkDigit(s, 10, d2) || QString::number(d2) != s.mid(10, 1))
        return false;
    return true;
}
