/*
 * Checks how a date-time value becomes text under given format settings. Settings and TwelveHour
 * build those settings by hand, so the expected strings do not hang on the machine's locale.
 * DateTimeToStr joins the short date and the long time, and leaves the time out when hour, minute
 * and second are all zero; the last test takes the two halves singly.
 */
#include <gtest/gtest.h>

#include "core/base/rtl/DateTimeText.h"

using namespace rtl;

namespace {

constexpr double kMs = 1.0 / 86400000.0;  // one millisecond in days
constexpr double kApril8 = 41372.0;       // 2013-04-08

// The "/" and ":" inside a format stand for the separators given here: "dd/mm/yyyy" with "." gives
// 08.04.2013.
TFormatSettings Settings(const char* shortDate, const char* longTime, const char* dateSep = "/",
                         const char* timeSep = ":") {
    TFormatSettings s;
    s.ShortDateFormat = shortDate;
    s.LongTimeFormat = longTime;
    s.DateSeparator = dateSep;
    s.TimeSeparator = timeSep;
    return s;
}

struct TextCase {
    const char* name;
    double value;
    TFormatSettings settings;
    const char* expected;
};

class DateTimeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTimeText, Formats) {
    const TextCase& c = GetParam();
    EXPECT_EQ(DateTimeToStr(c.value, c.settings), c.expected);
}

TFormatSettings TwelveHour(bool designatorBefore, bool leadingZero) {
    TFormatSettings s = Settings("yyyy/m/d", "");
    // The order of the flags differs from this function's own: leading zero first, then
    // twelve-hour, then designator before. All are bool, so the compiler will not notice a swap.
    s.LongTimeFormat = MakeLongTimeFormat(leadingZero, true, designatorBefore);
    s.TimeAMString = "上午";
    s.TimePMString = "下午";
    return s;
}

// The value is rounded once, to milliseconds, and the seconds are then cut. 59999.6 ms becomes
// 60000 and shows 1:01:00; 59999.4 becomes 59999 and shows second 59. In the twelve-hour rows
// 0.5625 is 13:30 and shows as 01:30, and 0.0001 is 8.64 seconds after midnight, so hour 0 shows
// as 12 and the seconds as 08.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeText,
    ::testing::Values(
        TextCase{"ZeroIsTheEpochDateAlone", 0.0, Settings("yyyy-mm-dd", "hh:nn:ss"), "1899-12-30"},
        TextCase{"MidnightIsTheDateAlone", kApril8, Settings("yyyy/m/d", "h:nn:ss"), "2013/4/8"},
        TextCase{"HalfASecondAfterMidnightIsStillTheDateAlone", kApril8 + 500 * kMs, Settings("yyyy/m/d", "h:nn:ss"),
                 "2013/4/8"},
        TextCase{"OneSecondAfterMidnightShowsTheTime", kApril8 + 1000 * kMs, Settings("yyyy/m/d", "h:nn:ss"),
                 "2013/4/8 0:00:01"},
        TextCase{"RoundsUpAtPoint9996", kApril8 + 3600000 * kMs + 59999.6 * kMs, Settings("yyyy/m/d", "h:nn:ss"),
                 "2013/4/8 1:01:00"},
        TextCase{"DoesNotRoundSecondsAgainAtPoint9994", kApril8 + 3600000 * kMs + 59999.4 * kMs,
                 Settings("yyyy/m/d", "h:nn:ss"), "2013/4/8 1:00:59"},
        TextCase{"RoundingIntoTheNextDayGivesThatDateAlone", kApril8 + 86399999.6 * kMs,
                 Settings("yyyy/m/d", "h:nn:ss"), "2013/4/9"},
        TextCase{"LeadingZeroHour", kApril8 + 0.375, Settings("yyyy/m/d", "hh:nn:ss"), "2013/4/8 09:00:00"},
        TextCase{"NoLeadingZeroHour", kApril8 + 0.375, Settings("yyyy/m/d", "h:nn:ss"), "2013/4/8 9:00:00"},
        TextCase{"Separators", kApril8 + 0.5 + 61000 * kMs, Settings("dd/mm/yyyy", "hh:nn:ss", ".", "."),
                 "08.04.2013 12.01.01"},
        TextCase{"TwoDigitYearAndQuotedText", kApril8, Settings("yy'年'm'月'd'日'", "h:nn:ss"), "13年4月8日"},
        TextCase{"DesignatorBeforeMorning", kApril8 + 0.375, TwelveHour(true, false), "2013/4/8 上午 9:00:00"},
        TextCase{"DesignatorAfterAfternoon", kApril8 + 0.5625, TwelveHour(false, true), "2013/4/8 01:30:00 下午"},
        TextCase{"TwelveHourNoonIsTwelvePm", kApril8 + 0.5 + 1000 * kMs, TwelveHour(false, false),
                 "2013/4/8 12:00:01 下午"},
        TextCase{"TwelveHourMidnightHourIsTwelveAm", kApril8 + 0.0001, TwelveHour(true, false),
                 "2013/4/8 上午 12:00:08"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeLongTimeFormat, CoversTheLocaleChoices) {
    EXPECT_EQ(MakeLongTimeFormat(false, false, false), "h:nn:ss");
    // On a 24-hour clock the third flag has no effect, as there is no designator to place.
    EXPECT_EQ(MakeLongTimeFormat(true, false, true), "hh:nn:ss");
    EXPECT_EQ(MakeLongTimeFormat(false, true, true), "AMPM h:nn:ss");
    EXPECT_EQ(MakeLongTimeFormat(true, true, false), "hh:nn:ss AMPM");
}

TEST(FormatParts, DateAndTimeAlone) {
    const TFormatSettings s = Settings("yyyy-mm-dd", "hh:nn:ss");
    EXPECT_EQ(FormatShortDate(kApril8 + 0.75, s), "2013-04-08");
    EXPECT_EQ(FormatLongTime(kApril8 + 0.75, s), "18:00:00");
    // Midnight is written out here: dropping a zero time belongs to DateTimeToStr, not to
    // FormatLongTime.
    EXPECT_EQ(FormatLongTime(kApril8, s), "00:00:00");
}

}  // namespace
