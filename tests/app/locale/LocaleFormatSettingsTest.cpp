/*
 * Checks that a Qt locale is reduced to date and time format settings, and that a day count
 * printed with them gives the expected text. The settings and the finished text are compared
 * separately, so a failure shows which of the two steps went wrong.
 */
#include <gtest/gtest.h>

#include "app/locale/LocaleFormatSettings.h"

namespace {

struct LocaleCase {
    const char* locale;
    const char* shortDate;
    const char* dateSeparator;
    const char* longTime;
    const char* timeSeparator;
    const char* sample;  // 2013-04-08 13:05:09 as the date-time text
};

class FromLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(FromLocale, ReducesToTheTextsForm) {
    const LocaleCase& c = GetParam();
    const rtl::TFormatSettings s = locale_settings::FormatSettingsFromLocale(QLocale(c.locale));
    EXPECT_EQ(s.ShortDateFormat, c.shortDate);
    EXPECT_EQ(s.DateSeparator, c.dateSeparator);
    EXPECT_EQ(s.LongTimeFormat, c.longTime);
    EXPECT_EQ(s.TimeSeparator, c.timeSeparator);
    // Whole days plus a fraction of a day: 41372 is 2013-04-08 counted from 1899-12-30, and
    // 13:05:09 is 47109 of 86400 seconds.
    const double value = 41372.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
    EXPECT_EQ(rtl::DateTimeToStr(value, s), c.sample);
}

// The slash in a short date stands for the date separator, so dd/mm/yy with a full stop prints
// 08.04.13; quoted text is printed as it is.
INSTANTIATE_TEST_SUITE_P(
    Locales, FromLocale,
    ::testing::Values(LocaleCase{"zh_CN", "yyyy/m/d", "/", "hh:nn:ss", ":", "2013/4/8 13:05:09"},
                      LocaleCase{"en_US", "m/d/yy", "/", "h:nn:ss AMPM", ":", "4/8/13 1:05:09 PM"},
                      LocaleCase{"de_DE", "dd/mm/yy", ".", "hh:nn:ss", ":", "08.04.13 13:05:09"},
                      LocaleCase{"en_GB", "dd/mm/yyyy", "/", "hh:nn:ss", ":", "08/04/2013 13:05:09"},
                      LocaleCase{"ja_JP", "yyyy/mm/dd", "/", "h:nn:ss", ":", "2013/04/08 13:05:09"},
                      LocaleCase{"ko_KR", "yy/m/d'.'", ". ", "AMPM h:nn:ss", ":", "13. 4. 8. 오후 1:05:09"},
                      // C and POSIX (LANG=C.UTF-8 and the like): ISO 8601's order.
                      LocaleCase{"C", "yyyy/mm/dd", "-", "hh:nn:ss", ":", "2013-04-08 13:05:09"},
                      LocaleCase{"POSIX", "yyyy/mm/dd", "-", "hh:nn:ss", ":", "2013-04-08 13:05:09"},
                      LocaleCase{"C.UTF-8", "yyyy/mm/dd", "-", "hh:nn:ss", ":", "2013-04-08 13:05:09"}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name: C.UTF-8
        // becomes C_UTF_8.
        std::string name = info.param.locale;
        for (char& c : name)
            if (c == '.' || c == '-') c = '_';
        return name;
    });

// Early in the morning, where a leading zero shows.
TEST(CLocale, WritesTheHourWithTwoDigits) {
    const rtl::TFormatSettings s = locale_settings::FormatSettingsFromLocale(QLocale::c());
    // 5866 seconds into the day; h instead of hh would print 1:37:46.
    const double value = 41372.0 + (1 * 3600 + 37 * 60 + 46) / 86400.0;
    EXPECT_EQ(rtl::DateTimeToStr(value, s), "2013-04-08 01:37:46");
}

}  // namespace
