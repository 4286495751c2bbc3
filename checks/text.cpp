/*
 * Trimming and the blank test share one rule: any code unit up to 32 is blank.
 */
#include "checks/text.h"

bool IsBlankChar(QChar c) { return c.unicode() <= 32; }

QString TrimBlanks(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && IsBlankChar(s[begin])) ++begin;
    while (end > begin && IsBlankChar(s[end - 1])) --end;
    // All-blank input leaves begin at end, giving an empty string.
    return s.mid(begin, end - begin);
}

bool IsBlank(const QString& s) {
    for (const QChar c : s)
        if (!IsBlankChar(c)) return false;
    return true;
}
