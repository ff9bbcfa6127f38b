#pragma once
// TDateTime: days since 1899-12-30 00:00 as a double; the fraction is the time of day.
// Calendar arithmetic on it, proleptic Gregorian throughout.

#include <cstdint>

namespace rtl {

using TDateTime = double;

constexpr std::int64_t MSecsPerDay = 86'400'000;
// Day number (0001-01-01 = day 1) of 1899-12-30, the TDateTime epoch.
constexpr std::int64_t DateDelta = 693'594;
// 1970-01-01 00:00, the Unix epoch, as a TDateTime.
constexpr double UnixDateDelta = 25569.0;

struct CalendarDate {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// A TDateTime split into calendar fields after rounding to the nearest millisecond.
struct DateTimeFields {
    int year;
    int month;        // 1..12
    int dayOfWeek;    // 0 = Sunday .. 6 = Saturday
    int day;          // 1..31
    int hour;         // 0..23
    int minute;       // 0..59
    int second;       // 0..59
    int millisecond;  // 0..999
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Day number counting 0001-01-01 as day 1; years may run below 1 (proleptic).
std::int64_t DayNumberFromDate(int year, int month, int day);
CalendarDate DateFromDayNumber(std::int64_t dayNumber);

// Whole days of a TDateTime, cut toward zero (2.75 -> 2, -1.5 -> -1).
double WholeDays(TDateTime value);

// Time of day as a fraction of a day. Refuses hour > 23, minute > 59, second > 59 and
// millisecond > 999 with EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned millisecond);
// Midnight of a date. Refuses an impossible date with EConvertError
// "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);

// Milliseconds since 1899-12-30 00:00, the value multiplied in extended precision and
// rounded to the nearest integer. Date and time taken from this one count always agree.
std::int64_t RoundedMilliseconds(TDateTime value);
// Calendar fields of the value rounded to the millisecond. Refuses values outside the
// years 1 to 9999, and NaN, with EConvertError "Invalid argument to date encode".
DateTimeFields DecodeDateTime(TDateTime value);

}  // namespace rtl
