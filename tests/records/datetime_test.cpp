/*
 * Tests the conversion between a floating date-time value and ISO 8601 text; the value counts days
 * from 1899-12-30, with the time of day as the fraction. Writing always gives milliseconds and a
 * Z. Reading accepts several ISO forms and moves any offset to UTC, and unreadable text throws
 * EConversionError. Named parameter cases cover both directions, a round trip checks that written
 * text reads back exactly, and NowAsDateTime is bracketed by two readings of the local clock.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "records/json.h"
#include "samples.h"

namespace {

struct FormatCase {
    const char* name;
    double value;
    const char* text;
};

class DateTimeFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DateTimeFormat, WritesTheValueUnchangedWithZ) {
    EXPECT_EQ(DateTimeToIso8601(GetParam().value).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeFormat,
    testing::Values(
        FormatCase{"DayZero", 0.0, "1899-12-30T00:00:00.000Z"},
        FormatCase{"NoonNextDay", 1.5, "1899-12-31T12:00:00.000Z"},
        FormatCase{"Evening2020", DateTimeValue(2020, 1, 1, 18), "2020-01-01T18:00:00.000Z"},
        FormatCase{"Milliseconds", DateTimeValue(2020, 5, 17, 10, 30, 15, 250), "2020-05-17T10:30:15.250Z"},
        FormatCase{"OneMillisecond", 1.0 / 86400000.0, "1899-12-30T00:00:00.001Z"},
        FormatCase{"RoundsToNextDay", 0.9999999999, "1899-12-31T00:00:00.000Z"},
        FormatCase{"LeapDay", DateTimeValue(2024, 2, 29, 23, 59, 59, 999), "2024-02-29T23:59:59.999Z"},
        // Before day 0 the fraction is the time of day counted forward.
        FormatCase{"BeforeDayZero", -1.25, "1899-12-29T06:00:00.000Z"},
        FormatCase{"FirstDay", DateTimeValue(1, 1, 1), "0001-01-01T00:00:00.000Z"},
        FormatCase{"LastMoment", DateTimeValue(9999, 12, 31, 23, 59, 59, 999), "9999-12-31T23:59:59.999Z"},
        FormatCase{"BeyondYear9999IsDayZero", DateTimeValue(9999, 12, 31) + 1.0, "1899-12-30T00:00:00.000Z"},
        FormatCase{"NotANumberIsDayZero", std::numeric_limits<double>::quiet_NaN(), "1899-12-30T00:00:00.000Z"},
        FormatCase{"InfinityIsDayZero", std::numeric_limits<double>::infinity(), "1899-12-30T00:00:00.000Z"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

struct ParseCase {
    const char* name;
    const char* text;
    double value;
};

class DateTimeParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DateTimeParse, ReadsIso8601KeepingUtc) {
    // The comparison is exact double equality, so parsing must produce bit-for-bit the value that
    // DateTimeValue builds.
    EXPECT_EQ(Iso8601ToDateTime(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Offsets are subtracted to reach UTC: 10:30+02:00 becomes 08:30, and 22:00-03 becomes 01:00 on
// the next day. Text with no zone is taken as already UTC.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeParse,
    testing::Values(
        ParseCase{"WrittenForm", "2020-05-17T10:30:15.250Z", DateTimeValue(2020, 5, 17, 10, 30, 15, 250)},
        ParseCase{"DayZero", "1899-12-30T00:00:00.000Z", 0.0},
        ParseCase{"BeforeDayZero", "1899-12-29T06:00:00.000Z", -1.25},
        ParseCase{"DateOnly", "2020-01-01", DateTimeValue(2020, 1, 1)},
        ParseCase{"NoZoneKeptAsRead", "2020-01-01T18:00", DateTimeValue(2020, 1, 1, 18)},
        ParseCase{"LowerCaseZ", "2020-01-01t18:00:00z", DateTimeValue(2020, 1, 1, 18)},
        ParseCase{"BasicFormat", "20200101T180000Z", DateTimeValue(2020, 1, 1, 18)},
        ParseCase{"ShortFraction", "2020-01-01T18:00:00.5Z", DateTimeValue(2020, 1, 1, 18, 0, 0, 500)},
        ParseCase{"LongFractionCutToMs", "2020-01-01T18:00:00.1239Z", DateTimeValue(2020, 1, 1, 18, 0, 0, 123)},
        ParseCase{"PositiveOffsetMovedBack", "2020-01-01T10:30:00+02:00", DateTimeValue(2020, 1, 1, 8, 30)},
        ParseCase{"OffsetCrossesDay", "2020-01-01T01:00:00+0200", DateTimeValue(2019, 12, 31, 23)},
        ParseCase{"NegativeOffsetMovedForward", "2020-01-01T22:00:00-03", DateTimeValue(2020, 1, 2, 1)},
        ParseCase{"LeapDay", "2020-02-29T00:00:00Z", DateTimeValue(2020, 2, 29)}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

class DateTimeUnreadable : public testing::TestWithParam<const char*> {};

TEST_P(DateTimeUnreadable, RaisesConversionError) {
    EXPECT_THROW(Iso8601ToDateTime(QString::fromUtf8(GetParam())), EConversionError);
}

// The refused inputs include impossible dates (2021 isn't a leap year, April has 30 days), year 0,
// hour 24, minute 60, an offset past 24 hours, trailing text, a bare T or dot, single-digit month
// and day, and full-width digits.
INSTANTIATE_TEST_SUITE_P(Cases, DateTimeUnreadable,
                         testing::Values("", "hoje", "17/05/2020", "2020-13-01", "2021-02-29", "2020-04-31",
                                         "0000-01-01", "2020-01-01T24:00:00Z", "2020-01-01T10:60Z",
                                         "2020-01-01T10:00:00+25:00", "2020-01-01T10:00:00Zx", "2020-01-01T",
                                         "2020-01-01T10:00:00.Z", "2020-1-1", "２０２０-01-01"));

TEST(DateTimeRoundTrip, WrittenTextReadsBackToTheSameValue) {
    // Covers day zero, a negative value, a fraction, milliseconds and both ends of the year range.
    for (const double v : {0.0, -1.25, 1.5, DateTimeValue(2020, 5, 17, 10, 30, 15, 250), DateTimeValue(1, 1, 1, 12),
                           DateTimeValue(9999, 12, 31, 23, 59, 59, 999)})
        EXPECT_EQ(Iso8601ToDateTime(DateTimeToIso8601(v)), v) << v;
}

TEST(DateTimeNow, IsTheLocalDateAndTime) {
    const QDateTime before = QDateTime::currentDateTime();
    const double now = NowAsDateTime();
    const QDateTime after = QDateTime::currentDateTime();
    // Builds the expected value from the local date and time fields, so the result must be local
    // time with no move to UTC.
    const auto value = [](const QDateTime& t) {
        return DateTimeValue(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                             t.time().second(), t.time().msec());
    };
    // Bracketed by readings taken just before and just after, which allows for the clock ticking
    // during the call.
    EXPECT_GE(now, value(before));
    EXPECT_LE(now, value(after));
}

}  // namespace
