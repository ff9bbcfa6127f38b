/*
 * Checks the calendar and clock arithmetic behind a moment kept as a double: whole days from
 * 1899-12-30 plus the fraction of a day. Tables try encoding and decoding, and a walk through 400
 * years holds the two directions against each other. The encoders must refuse fields that name no
 * real date or time, the decoder values outside the years 1 to 9999. Doubles are compared without
 * a tolerance, so even a reordered floating-point step can fail here.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Exception.h"

using namespace rtl;

namespace {

struct DateCase {
    int year, month, day;
    double tdatetime;
};

class DateRoundTrip : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateRoundTrip, EncodesAndDecodes) {
    const DateCase c = GetParam();
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.tdatetime);
    // DateDelta moves the count from 1899-12-30 to the scale DateFromDayNumber takes. The cast
    // loses nothing, since the cases are whole days.
    const CalendarDate d = DateFromDayNumber(static_cast<std::int64_t>(c.tdatetime) + DateDelta);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
}

// The row for March 1900 follows from the one before: 2 for 1 January, plus 31, plus 28, gives 61;
// a leap day would make it 62.
INSTANTIATE_TEST_SUITE_P(Calendar, DateRoundTrip,
                         ::testing::Values(DateCase{1899, 12, 30, 0.0}, DateCase{1900, 1, 1, 2.0},
                                           DateCase{1900, 3, 1, 61.0},  // 1900 is no leap year
                                           DateCase{2000, 2, 29, 36585.0}, DateCase{2013, 4, 8, 41372.0},
                                           DateCase{2036, 2, 7, 49712.0}, DateCase{1, 1, 1, -693593.0},
                                           DateCase{9999, 12, 31, 2958465.0}));

TEST(DayNumber, EveryDayOfFourCenturiesRoundTrips) {
    // Only this first number is taken on trust. After it n just counts up, through month and year
    // ends, for the 146097 days of a full Gregorian cycle, so a skipped or doubled day puts it out
    // of step.
    std::int64_t n = DayNumberFromDate(1600, 1, 1);
    for (int year = 1600; year < 2000; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysInMonth(year, month); ++day, ++n) {
                ASSERT_EQ(DayNumberFromDate(year, month, day), n);
                const CalendarDate d = DateFromDayNumber(n);
                ASSERT_EQ(d.year, year);
                ASSERT_EQ(d.month, month);
                ASSERT_EQ(d.day, day);
            }
        }
    }
}

// The negative case tells cutting from flooring: -1.5 gives -1, where a floor would give -2.
TEST(WholeDays, CutsTowardZero) {
    EXPECT_EQ(WholeDays(2.75), 2.0);
    EXPECT_EQ(WholeDays(-1.5), -1.0);
    EXPECT_EQ(WholeDays(2.0), 2.0);
}

struct TimeCase {
    unsigned h, m, s, ms;
    double expected;
};

class EncodeTimeValues : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EncodeTimeValues, GivesTheFractionOfADay) {
    const TimeCase c = GetParam();
    EXPECT_EQ(EncodeTime(c.h, c.m, c.s, c.ms), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fractions, EncodeTimeValues,
                         ::testing::Values(TimeCase{0, 0, 0, 0, 0.0}, TimeCase{8, 0, 0, 0, 0.3333333333333333},
                                           TimeCase{5, 30, 0, 0, 0.22916666666666666},
                                           TimeCase{5, 45, 0, 0, 0.23958333333333334},
                                           TimeCase{23, 59, 0, 0, 0.9993055555555556}, TimeCase{12, 0, 0, 0, 0.5}));

struct BadTime {
    unsigned h, m, s, ms;
};

class EncodeTimeRefuses : public ::testing::TestWithParam<BadTime> {};

TEST_P(EncodeTimeRefuses, WithEConvertError) {
    const BadTime c = GetParam();
    try {
        EncodeTime(c.h, c.m, c.s, c.ms);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}

// Each row puts one field a single step past its top (23, 59, 59, 999) and leaves the others at
// zero, so no other field can cause the refusal.
INSTANTIATE_TEST_SUITE_P(OutOfRange, EncodeTimeRefuses,
                         ::testing::Values(BadTime{24, 0, 0, 0}, BadTime{0, 60, 0, 0}, BadTime{0, 0, 60, 0},
                                           BadTime{0, 0, 0, 1000}));

TEST(EncodeDate, RefusesImpossibleDates) {
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2013, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2013, 4, 0), EConvertError);
}

struct DecodeCase {
    const char* name;
    double value;
    // The initialisers run year, month, dayOfWeek, day: {2013, 4, 1, 8} is Monday the 8th of
    // April.
    DateTimeFields expected;
};

class DecodeRounded : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRounded, SplitsOneRoundedMillisecondCount) {
    const DecodeCase c = GetParam();
    const DateTimeFields f = DecodeDateTime(c.value);
    const DateTimeFields& e = c.expected;
    EXPECT_EQ(f.year, e.year);
    EXPECT_EQ(f.month, e.month);
    EXPECT_EQ(f.dayOfWeek, e.dayOfWeek);
    EXPECT_EQ(f.day, e.day);
    EXPECT_EQ(f.hour, e.hour);
    EXPECT_EQ(f.minute, e.minute);
    EXPECT_EQ(f.second, e.second);
    EXPECT_EQ(f.millisecond, e.millisecond);
}

constexpr double kDay = 86400000.0;  // milliseconds

// Rounding to a millisecond must come before the day is split off: 86399999.6 becomes 86400000 and
// carries into the 9th, a Tuesday, while 86399999.4 stays at 23:59:59.999. Near 41372 a double
// steps by about 0.0006 ms, so these tenths survive the addition.
INSTANTIATE_TEST_SUITE_P(
    Values, DecodeRounded,
    ::testing::Values(
        DecodeCase{
            "Plain", 41372.0 + (12 * 3600000.0 + 30 * 60000.0 + 45123.0) / kDay, {2013, 4, 1, 8, 12, 30, 45, 123}},
        DecodeCase{"RoundsIntoNextDay", 41372.0 + 86399999.6 / kDay, {2013, 4, 2, 9, 0, 0, 0, 0}},
        DecodeCase{"RoundsDownBeforeMidnight", 41372.0 + 86399999.4 / kDay, {2013, 4, 1, 8, 23, 59, 59, 999}},
        DecodeCase{"NoonPlusFourTenths", 41372.0 + 43200000.4 / kDay, {2013, 4, 1, 8, 12, 0, 0, 0}},
        DecodeCase{"NoonPlusSixTenths", 41372.0 + 43200000.6 / kDay, {2013, 4, 1, 8, 12, 0, 0, 1}},
        DecodeCase{"FirstOfJanuary1900IsAMonday", 2.0, {1900, 1, 1, 1, 0, 0, 0, 0}},
        DecodeCase{"Epoch", 0.0, {1899, 12, 6, 30, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(DecodeDateTime, RefusesValuesOutsideTheCalendar) {
    // The first two values lie one day outside either end. NaN compares false with everything, so
    // a plain "below or above" test would let it through.
    for (const double v : {-693594.0, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(rtl::DecodeDateTime(v), rtl::EConvertError) << v;
    }
    EXPECT_EQ(rtl::DecodeDateTime(-693593.0).year, 1);
    // 0.0001 of a day is 8.64 seconds, too far from midnight for rounding to reach the year 10000.
    EXPECT_EQ(rtl::DecodeDateTime(2958465.9999).year, 9999);
}

}  // namespace
