/*
 * Tests the helpers that read dates and times typed as text. The short date format comes from the
 * locale, and the C locale falls back to the Brazilian dd/MM/yyyy. DateSettingsFromFormat reduces
 * a format to a field order and one separator. Isdate and TextToDateTime check or parse text under
 * those settings. ParseDateTime also takes a reference year that decides the century of a
 * two-digit year. Most cases are tables with a name per row, and a PrintTo overload shows that
 * name in failure messages.
 */
#include "helpers/internal.h"
#include "helpers/libcovid19.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <ostream>

using namespace helpers_internal;

namespace {

// The test environment gives Brazilian regional settings (LC_ALL=pt_BR.UTF-8).
TEST(RegionalDateSettings, BrazilianEnvironmentGivesDayMonthYearWithSlash) {
    // The expectations below hold only under pt_BR, so the test stops here otherwise.
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("pt_BR"));
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("dd/MM/yyyy"));
}

TEST(RegionalDateSettings, CLocaleFallsBackToBrazilian) {
    // Only the C locale is replaced by dd/MM/yyyy. Other locales keep Qt's own short format, as
    // the US check shows.
    EXPECT_EQ(ShortDateFormatFor(QLocale::c()), QStringLiteral("dd/MM/yyyy"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ShortDateFormatFor(us), us.dateFormat(QLocale::ShortFormat));
}

struct FormatCase {
    const char* name;
    const char* format;
    bool ok;
    DateOrder order;
    char separator;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DateFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateFormatTest, ReadsOrderAndSeparator) {
    const FormatCase& c = GetParam();
    DateSettings s;
    // Order and separator are checked only when the format was accepted.
    ASSERT_EQ(DateSettingsFromFormat(QString::fromUtf8(c.format), s), c.ok);
    if (c.ok) {
        EXPECT_EQ(s.order, c.order);
        EXPECT_EQ(s.separator, QLatin1Char(c.separator));
    }
}

// Numeric day, month and year fields in any of the three orders with one separator are accepted.
// Blanks after the separator and a quoted suffix are ignored. A month name, no separator, no year,
// or an empty format is refused.
const FormatCase kFormats[] = {
    {"Brazilian", "dd/MM/yyyy", true, DateOrder::DayMonthYear, '/'},
    {"American", "M/d/yy", true, DateOrder::MonthDayYear, '/'},
    {"Iso", "yyyy-MM-dd", true, DateOrder::YearMonthDay, '-'},
    {"DotsWithBlanks", "d. M. yyyy", true, DateOrder::DayMonthYear, '.'},
    {"QuotedSuffix", "yyyy/MM/dd 'r.'", true, DateOrder::YearMonthDay, '/'},
    {"MonthName", "d MMM yyyy", false, DateOrder::DayMonthYear, '/'},
    {"NoSeparator", "ddMMyyyy", false, DateOrder::DayMonthYear, '/'},
    {"NoYear", "dd/MM", false, DateOrder::DayMonthYear, '/'},
    {"Empty", "", false, DateOrder::DayMonthYear, '/'},
};

INSTANTIATE_TEST_SUITE_P(Table, DateFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

struct IsdateCase {
    const char* name;
    const char* text;
    bool valid;
};

void PrintTo(const IsdateCase& c, std::ostream* os) { *os << c.name; }

class IsdateTest : public ::testing::TestWithParam<IsdateCase> {};

TEST_P(IsdateTest, UnderBrazilianSettings) {
    const IsdateCase& c = GetParam();
    // The text is printed in quotes so rows made of blanks stay visible.
    EXPECT_EQ(Isdate(QString::fromUtf8(c.text)), c.valid) << '"' << c.text << '"';
}

// A date alone needs two-digit day and month and a four-digit year ("1/1/2000" is refused), while
// a following time allows one-digit fields or a two-digit year. Spaces around the text are allowed
// but a tab is not. A time alone passes only with blanks around it. The date must exist: 31/02 and
// 29/02/2001 fail.
const IsdateCase kIsdateCases[] = {
    {"EndOfYear", "31/12/1999", true},
    {"LeapDay", "29/02/2000", true},
    {"NoThirtyFirstOfFebruary", "31/02/2000", false},
    {"NoLeapDayIn2001", "29/02/2001", false},
    {"DayOutOfRange", "32/01/2000", false},
    {"DayZero", "00/01/2000", false},
    {"MonthOutOfRange", "01/13/2000", false},
    {"MonthDayOrderRefused", "12/31/1999", false},
    {"YearZero", "01/01/0000", false},
    {"ShortButRealDay", "1/1/2000", false},
    {"DateAndTime", "01/01/2000 10:30", true},
    {"DateAndTimeWithSeconds", "01/01/2000 10:30:59", true},
    {"OneDigitDayMonthWithTime", "1/1/2000 10:30", true},
    {"TwoDigitYearWithTime", "01/01/00 10:30", true},
    {"SeveralBlanksBeforeTime", "01/01/2000   10:30", true},
    {"LeadingBlank", " 31/12/1999", true},
    {"TrailingBlank", "31/12/1999 ", true},
    {"TimeAloneLeadingBlanks", "  10:30:00", true},
    {"TimeAloneTrailingBlanks", "10:30:00  ", true},
    {"TimeAloneTooShort", "10:30:00", false},
    {"HourOutOfRange", "01/01/2000 24:00", false},
    {"MinuteOutOfRange", "01/01/2000 10:60", false},
    {"HourAlone", "01/01/2000 10", false},
    {"TimeNotApart", "01/01/200010:30", false},
    {"WrongSeparator", "01-01-2000", false},
    {"ThreeDigitYear", "01/01/200 ", false},
    {"FiveDigitYear", "01/01/20000", false},
    {"ThreeDigitDay", "001/01/2000", false},
    {"TrailingText", "01/01/2000x", false},
    {"Letters", "abcdefghij", false},
    {"Blanks", "          ", false},
    {"Empty", "", false},
    {"TabNotABlank", "\t31/12/1999", false},
    {"HugeNumber", "99999999999999999999/01/2000", false},
};

INSTANTIATE_TEST_SUITE_P(Table, IsdateTest, ::testing::ValuesIn(kIsdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextToDateTime, GivesTheDateAndTimeRead) {
    QDateTime dt;
    ASSERT_TRUE(TextToDateTime(QStringLiteral("05/03/2021 07:08:09"), dt));
    EXPECT_EQ(dt.date(), QDate(2021, 3, 5));
    EXPECT_EQ(dt.time(), QTime(7, 8, 9));
    // The result is in local time.
    EXPECT_EQ(dt.timeSpec(), Qt::LocalTime);

    ASSERT_TRUE(TextToDateTime(QStringLiteral("31/12/1999"), dt));
    // A date without a time gives midnight.
    EXPECT_EQ(dt, QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
}

TEST(TextToDateTime, TimeAloneFallsOnDayZero) {
    QDateTime dt;
    ASSERT_TRUE(TextToDateTime(QStringLiteral("10:30"), dt));
    // A time alone is placed on 30/12/1899.
    EXPECT_EQ(dt, QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
}

TEST(TextToDateTime, LeavesResultAloneOnFailure) {
    // dt starts with a known value so the test can see that a failed parse leaves it alone.
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4));
    QDateTime dt = before;
    EXPECT_FALSE(TextToDateTime(QStringLiteral("31/02/2000"), dt));
    EXPECT_EQ(dt, before);
}

struct CenturyCase {
    const char* name;
    const char* text;
    int referenceYear;
    int year;
};

void PrintTo(const CenturyCase& c, std::ostream* os) { *os << c.name; }

class TwoDigitYearTest : public ::testing::TestWithParam<CenturyCase> {};

TEST_P(TwoDigitYearTest, FallsInTheWindowAroundTheReferenceYear) {
    const CenturyCase& c = GetParam();
    QDate d;
    QTime t;
    // A two-digit year lands between reference minus 80 and reference plus 19. With 2025, "44"
    // gives 2044 but "45" gives 1945, and with 2060, "50" gives 2050. Four digits are taken as
    // typed, so "0044" is year 44.
    ASSERT_TRUE(ParseDateTime(QString::fromUtf8(c.text), BrazilianDateSettings(), c.referenceYear, d, t));
    EXPECT_EQ(d.year(), c.year);
}

const CenturyCase kCenturies[] = {
    {"NineteenYearsAhead", "01/01/44", 2025, 2044},
    {"TwentyYearsAheadGoesBack", "01/01/45", 2025, 1945},
    {"Ninety9", "31/12/99", 2025, 1999},
    {"Zero", "01/01/00", 2025, 2000},
    {"OtherReferenceYear", "01/01/50", 2060, 2050},
    {"FourDigitsTakenAsTyped", "01/01/0044", 2025, 44},
};

INSTANTIATE_TEST_SUITE_P(Table, TwoDigitYearTest, ::testing::ValuesIn(kCenturies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDateTime, FollowsOtherOrdersAndSeparators) {
    QDate d;
    QTime t;
    // Order first, then separator.
    const DateSettings mdy{DateOrder::MonthDayYear, QLatin1Char('/')};
    ASSERT_TRUE(ParseDateTime(QStringLiteral("12/31/1999"), mdy, 2025, d, t));
    EXPECT_EQ(d, QDate(1999, 12, 31));
    // Under month-day-year, 31 cannot be a month, so the Brazilian text fails.
    EXPECT_FALSE(ParseDateTime(QStringLiteral("31/12/1999"), mdy, 2025, d, t));

    const DateSettings ymd{DateOrder::YearMonthDay, QLatin1Char('-')};
    ASSERT_TRUE(ParseDateTime(QStringLiteral("2000-02-29 23:59"), ymd, 2025, d, t));
    EXPECT_EQ(d, QDate(2000, 2, 29));
    EXPECT_EQ(t, QTime(23, 59));
    // The separator must match the settings exactly: "/" is refused where "-" is set.
    EXPECT_FALSE(ParseDateTime(QStringLiteral("2000/02/29"), ymd, 2025, d, t));
}

}  // namespace
