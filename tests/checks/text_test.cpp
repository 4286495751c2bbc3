#include <gtest/gtest.h>

#include <QString>

#include "checks/text.h"

namespace {

// Every code up to 32 is a blank, whatever Unicode calls it; above it nothing is,
// not even the no-break space a paste from a word processor brings.
struct BlankCase {
    const char* name;
    QString text;
    QString trimmed;
};

class BlankTrim : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankTrim, TrimsBothEndsAndKnowsAnAllBlankText) {
    const BlankCase& c = GetParam();
    EXPECT_EQ(TrimBlanks(c.text), c.trimmed);
    EXPECT_EQ(IsBlank(c.text), c.trimmed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankTrim,
    testing::Values(
        BlankCase{"Empty", QString(), QString()},
        BlankCase{"SpacesOnly", QStringLiteral("   "), QString()},
        BlankCase{"ControlsOnly", QStringLiteral("\t\r\n\x01\x1f"), QString()},
        BlankCase{"NulOnly", QString(QChar(0)), QString()},
        BlankCase{"BothEnds", QStringLiteral(" \t03/2019\r\n"), QStringLiteral("03/2019")},
        BlankCase{"InnerBlanksKept", QStringLiteral("\x02" "a b\tc" "\x1f"), QStringLiteral("a b\tc")},
        BlankCase{"OneCharacterKept", QStringLiteral("  x  "), QStringLiteral("x")},
        BlankCase{"DeleteIsNotABlank", QStringLiteral("\x7f"), QStringLiteral("\x7f")},
        BlankCase{"NoBreakSpaceIsNotABlank", QStringLiteral(" \u00a0 "), QStringLiteral("\u00a0")},
        BlankCase{"NothingToTrim", QStringLiteral("Ação"), QStringLiteral("Ação")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
