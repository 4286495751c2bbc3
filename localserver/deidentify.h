#pragma once

#include <optional>
#include <string>
#include <vector>

// What a research export does with one member of the case record.
enum class Treatment {
    Kept,       // written as stored
    Dropped,    // a direct identifier or free text: never written
    Pseudonym,  // replaced by a keyed hash, written under another name
    Age,        // the birth date, replaced by the age in whole years
};

struct DeidentifiedMember {
    std::string member;  // the case record's JSON member
    Treatment treatment;
    std::string column;  // the name it is written under; empty when dropped
};

// Every member of the case record in its order, with its treatment. A member
// the table does not name is dropped, so a new member never leaks by default.
const std::vector<DeidentifiedMember>& DeidentifiedMembers();

// A new random key for the pseudonyms, as 64 hexadecimal digits.
std::string NewPseudonymKey();

// The pseudonym of a patient (kind "cpf", value Registry::cpfKey) or of a
// physician (kind "crm", value Registry::crmKey): 32 hexadecimal digits of a
// keyed BLAKE2b hash. The kind keeps a CPF and a CRM with the same digits apart.
// Raises std::invalid_argument on a malformed key.
std::string Pseudonym(const std::string& keyHex, const std::string& kind, const std::string& value);

// Whole years from `birth` to the reference day: the symptom start, or the
// record's date (an ISO 8601 date-time) when the symptom start does not read as
// a date. Dates read as dd/mm/yyyy or yyyy-mm-dd. Nothing when the birth date or
// both reference dates do not read, or the result is not a plausible age (0-130).
std::optional<int> AgeInYears(const std::string& birth, const std::string& symptomStart,
                              const std::string& recordDateTime);
