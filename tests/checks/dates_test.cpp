/*
 * Pins down how the date helpers read and write text: one day/month/year form with "/" whatever
 * the desktop language, which texts Isdate accepts, what TextToDateTime and TextToDate store or
 * leave alone, and where ParseDateTime puts a two-digit year around a reference year. Each
 * table-driven suite follows the same pattern: a case struct, a PrintTo that shows only the case
 * name, a TEST_P, and an instantiation that names each test after its case.
 */
#include "checks/internal.h"
#include "checks/dates.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ostream>

using namespace checks_internal;

namespace {

// These tests also run under other desktop languages (en_US, de_DE, C): the
// program's dates read and write day/month/year with "/" under every one.
TEST(DatesOnAnyDesktop, ShownAsDayMonthYearWithSlash) {
    // The format must be this fixed pattern and not the locale's, so the same string comes out
    // under every language the tests run under.
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(QDate(2020, 4, 5).toString(ShortDateFormat()), QStringLiteral("05/04/2020"));
}

TEST(DatesOnAnyDesktop, DayComesFirstEvenWhenItCouldBeAMonth) {
    QDateTime dt;
    // "05/03/2021" could be read as May 3 or as March 5, and the day-first reading must give March
    // 5.
    ASSERT_TRUE(TextToDateTime(QStringLiteral("05/03/2021"), dt));
    EXPECT_EQ(dt.date(), QDate(2021, 3, 5));
    EXPECT_TRUE(Isdate(QStringLiteral("15/06/1980")));
    EXPECT_FALSE(Isdate(QStringLiteral("06/15/1980")));
    EXPECT_FALSE(Isdate(QStringLiteral("1980-06-15")));
    EXPECT_FALSE(Isdate(QStringLiteral("15.06.1980")));
}

struct IsdateCase {
    const char* name;
    const char* text;
    bool valid;
};

void PrintTo(const IsdateCase& c, std::ostream* os) { *os << c.name; }

class IsdateTest : public ::testing::TestWithParam<IsdateCase> {};

TEST_P(IsdateTest, UnderBrazilianSettings) {
    const IsdateCase& c = GetParam();
    EXPECT_EQ(Isdate(QString::fromUtf8(c.text)), c.valid) << '"' << c.text << '"';
}

// A one-digit day or month is refused on its own ("1/1/2000") but passes with a time after it, as
// does a two-digit year. Spaces may surround the text but a tab may not. A bare "10:30:00" is
// refused, yet the same time with two blanks before or after it is accepted.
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
    // The result carries local time, so it compares equal to QDateTime values built without a time
    // spec.
    EXPECT_EQ(dt.timeSpec(), Qt::LocalTime);

    ASSERT_TRUE(TextToDateTime(QStringLiteral("31/12/1999"), dt));
    EXPECT_EQ(dt, QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
}

TEST(TextToDateTime, TimeAloneFallsOnDayZero) {
    QDateTime dt;
    ASSERT_TRUE(TextToDateTime(QStringLiteral("10:30"), dt));
    // A time with no date falls on 30 December 1899, not on today's date.
    EXPECT_EQ(dt, QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
}

TEST(TextToDateTime, LeavesResultAloneOnFailure) {
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4));
    QDateTime dt = before;
    // The impossible 31 February fails and dt keeps its earlier value, so a caller can preload a
    // default and rely on it after a failure.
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
    ASSERT_TRUE(ParseDateTime(QString::fromUtf8(c.text), c.referenceYear, d, t));
    EXPECT_EQ(d.year(), c.year);
}

// With reference year 2025, "44" gives 2044 (19 years ahead) but "45" gives 1945, because 2045
// would be 20 years ahead. With reference year 2060, "50" gives 2050, ten years behind. A
// four-digit year is never moved, so "0044" stays year 44.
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

struct TextToDateCase {
    const char* name;
    const char* text;
    bool ok;
    QDate date;
};

void PrintTo(const TextToDateCase& c, std::ostream* os) { *os << c.name; }

class TextToDateTest : public ::testing::TestWithParam<TextToDateCase> {};

// What a date edit accepts from typing: a date alone, in any of the short forms.
TEST_P(TextToDateTest, ReadsADateAlone) {
    const TextToDateCase& c = GetParam();
    // d starts at 9 September 1999, so a failed read that wrongly wrote an empty or default date
    // would still show up.
    const QDate untouched(1999, 9, 9);
    QDate d = untouched;
    ASSERT_EQ(TextToDate(QString::fromUtf8(c.text), d), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(d, c.ok ? c.date : untouched);
}

// TextToDate takes a date and nothing else: a date with a time, a time alone and digits without
// slashes all fail, although Isdate accepts a date followed by a time.
const TextToDateCase kTextToDate[] = {
    {"Full", "05/04/2020", true, QDate(2020, 4, 5)},
    {"OneDigitDayAndMonth", "5/4/2020", true, QDate(2020, 4, 5)},
    {"TwoDigitYear", "05/04/20", true, QDate(2020, 4, 5)},
    {"BlanksAround", " 05/04/2020 ", true, QDate(2020, 4, 5)},
    {"WithTime", "05/04/2020 10:30", false, {}},
    {"TimeAlone", "10:30", false, {}},
    {"DigitsOnly", "10042020", false, {}},
    {"Word", "ontem", false, {}},
    {"Letters", "xx/yy", false, {}},
    {"ImpossibleDay", "31/02/2020", false, {}},
    {"Empty", "", false, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, TextToDateTest, ::testing::ValuesIn(kTextToDate),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
