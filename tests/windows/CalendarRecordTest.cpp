/*
 * Checks that a TDateTime, a count of days from 1899-12-30 with the time of day as a fraction, is
 * turned into the right eight calendar fields. Each row pairs a value with the fields expected of
 * it, and one parameterised test compares them singly, so a failure shows which field is off. A
 * last test reads the record as plain 16-bit numbers, since the system's clock call depends on the
 * memory layout.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/system/clock/ClockWindows.h"
#include "core/base/rtl/DateTime.h"

using namespace clocksvc;

namespace {

struct Fields {
    int year, month, dayOfWeek, day, hour, minute, second, ms;
};

struct CalendarCase {
    const char* name;
    rtl::TDateTime value;
    Fields expected;
};

// GoogleTest finds this by the argument's type and prints the row's name instead of its bytes.
void PrintTo(const CalendarCase& c, std::ostream* os) { *os << c.name; }

// 2013-04-08 as a TDateTime.
constexpr double kApril8 = 41372.0;
constexpr double kMsPerDay = 86400000.0;

class CalendarRecord : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarRecord, FillsAllEightFields) {
    const CalendarCase c = GetParam();
    const SystemTime st = SystemTimeFromDateTime(c.value);
    EXPECT_EQ(st.wYear, c.expected.year);
    EXPECT_EQ(st.wMonth, c.expected.month);
    EXPECT_EQ(st.wDayOfWeek, c.expected.dayOfWeek);
    EXPECT_EQ(st.wDay, c.expected.day);
    EXPECT_EQ(st.wHour, c.expected.hour);
    EXPECT_EQ(st.wMinute, c.expected.minute);
    EXPECT_EQ(st.wSecond, c.expected.second);
    EXPECT_EQ(st.wMilliseconds, c.expected.ms);
}

// Rounding goes to the nearest millisecond and carries through: 86399999.6 ms becomes 86400000, a
// whole day, so the date and the weekday move on too. Weekdays count from Sunday as 0, so day 0, a
// Saturday, gives 6.
INSTANTIATE_TEST_SUITE_P(
    Values, CalendarRecord,
    ::testing::Values(
        CalendarCase{"Afternoon",
                     kApril8 + (12 * 3600000.0 + 30 * 60000.0 + 45123.0) / kMsPerDay,
                     {2013, 4, 1, 8, 12, 30, 45, 123}},
        CalendarCase{"RoundsUpIntoTheNextDay", kApril8 + (86399999.6) / kMsPerDay, {2013, 4, 2, 9, 0, 0, 0, 0}},
        CalendarCase{
            "RoundsDownAtTheEndOfTheDay", kApril8 + (86399999.4) / kMsPerDay, {2013, 4, 1, 8, 23, 59, 59, 999}},
        CalendarCase{
            "NoonPlusFourTenthsOfAMillisecond", kApril8 + (43200000.4) / kMsPerDay, {2013, 4, 1, 8, 12, 0, 0, 0}},
        CalendarCase{
            "NoonPlusSixTenthsOfAMillisecond", kApril8 + (43200000.6) / kMsPerDay, {2013, 4, 1, 8, 12, 0, 0, 1}},
        CalendarCase{"FirstOfJanuary1900", 2.0, {1900, 1, 1, 1, 0, 0, 0, 0}},
        CalendarCase{"Epoch", 0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
        CalendarCase{"LeapDay", 36585.75, {2000, 2, 2, 29, 18, 0, 0, 0}},
        CalendarCase{"EndOfTheTimeProtocolEra",
                     49712.0 + 23296.0 / 86400.0,  // 2036-02-07 06:28:16
                     {2036, 2, 4, 7, 6, 28, 16, 0}}),
    [](const ::testing::TestParamInfo<CalendarCase>& info) { return std::string(info.param.name); });

TEST(CalendarRecord, FieldsAreInTheirOrder) {
    // Eight 16-bit fields, year first and milliseconds last, as the clock call reads them.
    static_assert(sizeof(SystemTime) == 16);
    const SystemTime st = SystemTimeFromDateTime(kApril8);
    const auto* raw = reinterpret_cast<const std::uint16_t*>(&st);
    EXPECT_EQ(raw[0], 2013);
    EXPECT_EQ(raw[1], 4);
    EXPECT_EQ(raw[2], 1);
    EXPECT_EQ(raw[3], 8);
}

}  // namespace
