/*
 * Converts between calendar dates, day numbers and TDateTime values. Encoding turns a date into a
 * day number shifted by DateDelta, or a time of day into a fraction of a day; a caller adds the
 * two. Decoding goes back through a single rounded millisecond count, split with floor division
 * into a day and a non-negative time of day, so -1.25 reads as 18:00 on 1899-12-28.
 */
#include "core/base/rtl/DateTime.h"

#include <cmath>

#include "core/base/rtl/Exception.h"

namespace rtl {
namespace {

// Floor division, so that days before the epoch split the same way as days after it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division cuts toward zero: -1 / 400 gives 0, and the correction makes it -1, which
    // leaves FloorMod a remainder of 399.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

// Civil-from-days and days-from-civil in 400-year eras (146097 days each), shifted so
// that March starts the year and the leap day falls at its end.
std::int64_t DayNumberFromDate(int year, int month, int day) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;                          // 0..399
    const std::int64_t mp = (month + 9) % 12;                        // March = 0
    // The term (153 * mp + 2) / 5 gives the days before the month: 0 for March, 31 for April, 61
    // for May. 1899-12-30 has mp 9 and doy 304, and ends as day 693594.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;           // 0..365
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // 0..146096
    const std::int64_t daysFrom0000_03_01 = era * 146097 + doe;
    // 0001-01-01 lies 306 days after 0000-03-01 and is day 1.
    return daysFrom0000_03_01 - 306 + 1;
}

CalendarDate DateFromDayNumber(std::int64_t dayNumber) {
    const std::int64_t z = dayNumber - 1 + 306;  // days since 0000-03-01
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing; the last term keeps the era's final day in its last
    // year: 146096 gives 145999 / 365 = 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

double WholeDays(TDateTime value) { return std::trunc(value); }

TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned millisecond) {
    if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) {
        throw EConvertError("Invalid argument to time encode");
    }
    const long double ms =
        static_cast<long double>(hour) * 3600000.0L + minute * 60000.0L + second * 1000.0L + millisecond;
    return static_cast<double>(ms / static_cast<long double>(MSecsPerDay));
}

TDateTime EncodeDate(int year, int month, int day) {
    // The month is tested before DaysInMonth sees it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return static_cast<double>(DayNumberFromDate(year, month, day) - DateDelta);
}

std::int64_t RoundedMilliseconds(TDateTime value) {
    return std::llroundl(static_cast<long double>(value) * static_cast<long double>(MSecsPerDay));
}

DateTimeFields DecodeDateTime(TDateTime value) {
    // Years 1 to 9999 only: beyond them (and for NaN) the millisecond count overflows.
    constexpr double kFirst = -693593.0;  // 0001-01-01
    constexpr double kEnd = 2958466.0;    // 10000-01-01
    // Negated so that NaN, which fails both comparisons, is refused too.
    if (!(value >= kFirst && value < kEnd)) throw EConvertError("Invalid argument to date encode");
    const std::int64_t ms = RoundedMilliseconds(value);
    const std::int64_t d = FloorDiv(ms, MSecsPerDay);
    const std::int64_t t = FloorMod(ms, MSecsPerDay);
    const std::int64_t n = d + DateDelta;
    const CalendarDate date = DateFromDayNumber(n);
    DateTimeFields f{};
    f.year = date.year;
    f.month = date.month;
    f.day = date.day;
    // Day 1 was a Monday, so the remainder is already 0 for Sunday.
    f.dayOfWeek = static_cast<int>(FloorMod(n, 7));
    f.hour = static_cast<int>(t / 3600000);
    f.minute = static_cast<int>((t / 60000) % 60);
    f.second = static_cast<int>((t % 60000) / 1000);
    f.millisecond = static_cast<int>(t % 1000);
    return f;
}

}  // namespace rtl
