/*
 * Checks the fields of a new account for the local server: the user name, the CRM and the
 * password. Each check answers with an error message, or with nullopt when the value is accepted.
 * User names are compared through keyOf, so a name that differs from the administration login only
 * in case, or in composed versus decomposed accents, is refused.
 */
#include "account_rules.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 27> kStates = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                     "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                     "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
constexpr int kMinPasswordChars = 12;
constexpr int kMaxCrmDigits = 10;

// Any invalid byte sequence makes the whole text refused, instead of being replaced by U+FFFD.
std::optional<QString> strictUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString keyOf(const QString& s) {
    // Folding may leave a sequence that is no longer composed: normalised again after it.
    return s.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
}

}  // namespace

// Uses the same key as the administration-name check, so "Ana" and "ANA" map to one key.
std::string AccountNameKey(const std::string& user) { return keyOf(QString::fromStdString(user)).toStdString(); }

std::optional<std::string> CheckAccountName(const std::string& user, const std::string& adminUser) {
    auto text = strictUtf8(user);
    if (!text) return "the user name is not valid UTF-8";
    if (text->trimmed().isEmpty()) return "the user name is empty or blank";
    // trimmed() removes whitespace at both ends, so " ana" and "ana\t" are refused.
    if (text->trimmed() != *text) return "the user name may not begin or end with a blank";
    if (text->contains(u':')) return "a user name may not contain a colon";
    // Categories are read one UTF-16 unit at a time; a tab, or a zero-width joiner in the format
    // category, is refused.
    for (QChar ch : *text)
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            return "a user name may not contain control characters";
    if (keyOf(*text) == keyOf(QString::fromStdString(adminUser)))
        return "the name " + adminUser + " belongs to the administration login";
    return std::nullopt;
}

// Only ASCII a–z are upper-cased: "12345-sp" becomes "12345-SP".
std::string CanonicalCrm(const std::string& crm) {
    std::string out = crm;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::string> CheckCrm(const std::string& crm) {
    const std::string canonical = CanonicalCrm(crm);
    const auto dash = canonical.find('-');
    const std::string_view digits = std::string_view(canonical).substr(0, dash);
    const bool digitsOk = !digits.empty() && digits.size() <= kMaxCrmDigits &&
                          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Everything after the first hyphen must be one state code: "12345-SP-X" is refused, and so is
    // "12345" with no hyphen, where digits spans the whole text.
    const std::string_view state = dash == std::string::npos ? std::string_view() : std::string_view(canonical).substr(dash + 1);
    if (!digitsOk || dash == std::string::npos ||
        std::find(kStates.begin(), kStates.end(), state) == kStates.end())
        return "a CRM is the council number's digits, a hyphen and the state, e.g. 12345-SP, not '" + crm + "'";
    return std::nullopt;
}

std::optional<std::string> CheckNewPassword(const std::string& password) {
    auto text = strictUtf8(password);
    if (!text) return "the password is not valid UTF-8";
    // Counted in code points, not UTF-16 units, so a character outside the BMP counts once.
    if (text->toUcs4().size() < kMinPasswordChars)
        return "the password needs at least 12 characters; a passphrase of several words is welcome";
    return std::nullopt;
}
