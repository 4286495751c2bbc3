#pragma once

#include <optional>
#include <string>

// The form under which two account names are the same account: Unicode NFC,
// case-folded. "drA", "DRA" and an "Á" typed as A plus a combining accent all meet.
std::string AccountNameKey(const std::string& user);

// Each check answers nothing when the value may be used, else why not (for the operator).
// A name is not blank, holds no colon or control character, is valid UTF-8 and
// is not the administration login's name in any case or form.
std::optional<std::string> CheckAccountName(const std::string& user, const std::string& adminUser);
// A CRM as the program shows it: the council number's digits, a hyphen, and
// one of the 27 states, e.g. "12345-SP".
std::optional<std::string> CheckCrm(const std::string& crm);
// At least 12 characters (not bytes).
std::optional<std::string> CheckNewPassword(const std::string& password);

// The CRM as stored: the state in capitals.
std::string CanonicalCrm(const std::string& crm);
