/*
 * Drives ValidaCPF through a table of texts, each case naming the rule it checks and the verdict
 * it expects. PrintTo and the name generator make gtest report each case by its name rather than
 * by its bytes.
 */
#include "checks/cpf.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CpfCase {
    const char* name;
    const char* text;
    bool valid;
};

void PrintTo(const CpfCase& c, std::ostream* os) { *os << c.name; }

class ValidaCPFTest : public ::testing::TestWithParam<CpfCase> {};

TEST_P(ValidaCPFTest, Decides) {
    const CpfCase& c = GetParam();
    EXPECT_EQ(ValidaCPF(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// Under the usual check-digit rule, 123456789 weighted 10 down to 2 sums to 210; the remainder 1
// is below two, so the first check digit is 0. Adding that digit and weighting 11 down to 2 sums
// to 255; the remainder 2 gives 11 - 2 = 9, hence "-09". Going by the cases, only two dots and one
// hyphen are dropped, and only the first eleven digits are checked.
const CpfCase kCpfCases[] = {
    {"MaskedValid", "123.456.789-09", true},
    {"BareDigitsValid", "12345678909", true},
    {"NonZeroCheckDigits", "529.982.247-25", true},
    {"RemainderBelowTwoGivesZero", "987.654.321-00", true},
    {"FirstCheckDigitWrong", "123.456.789-10", false},
    {"SecondCheckDigitWrong", "529.982.247-26", false},
    {"AllOnesRefused", "111.111.111-11", false},
    {"AllZerosRefused", "000.000.000-00", false},
    {"BareAllOnesRefused", "11111111111", false},
    {"ExtraDigitsTolerated", "123.456.789-0912", true},
    {"ExtraLettersTolerated", "123.456.789-09abc", true},
    // The extra character takes part in the repeated-digit rule only.
    {"ExtraCharacterDefeatsRepeatedRule", "111111111112", true},
    {"TenDigits", "123.456.78-09", false},
    {"Empty", "", false},
    {"SingleDigit", "1", false},
    {"OnlySeparators", "..-", false},
    {"SpacesNotRemoved", "123 456 789 09", false},
    {"ThirdDotStays", "123.456.789.09", false},
    {"SecondHyphenStays", "123-456.789-09", false},
    {"SeparatorsAnywhere", "1.2.3456789-09", true},
    // The remembered first character is the dot, so equal digits pass the rule.
    {"LeadingDotThenEqualDigits", ".11111111111", true},
    {"LetterAmongDigits", "12a.456.789-09", false},
    {"NonAsciiDigits", "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0669", false},
    {"FullWidthDigits", "\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18\uff19\uff10\uff19", false},
};

// The third argument names each test after its case, so case names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ValidaCPFTest, ::testing::ValuesIn(kCpfCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
