#pragma once
// The standard date-time text: the date in the short date format, then, unless the time
// of day is 00:00:00, one blank and the time in the long time format.

#include <string>

#include "core/base/rtl/DateTime.h"

namespace rtl {

// Format settings reduced to what the date-time text uses.
//
// ShortDateFormat tokens: d, dd (day), m, mm (month), yy, yyyy (year), "/" for the date
// separator; text in single or double quotes and any other character is copied as it is.
// LongTimeFormat tokens: h, hh (hour), n, nn or m, mm (minutes), s, ss (seconds), "AMPM"
// for the designator (its presence makes the hour run 12, 1, ..., 11), ":" for the time
// separator; quotes and other characters as above.
struct TFormatSettings {
    std::string ShortDateFormat = "yyyy/m/d";
    std::string LongTimeFormat = "h:nn:ss";
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// The long time format for a locale's choices: "h" or "hh", then ":nn:ss", and with a
// 12-hour clock the designator before the time (one blank after it) or after it.
std::string MakeLongTimeFormat(bool hourLeadingZero, bool twelveHourClock, bool designatorBeforeTime);

// Each formats the value after rounding it to the nearest millisecond.
std::string FormatShortDate(TDateTime value, const TFormatSettings& settings);
std::string FormatLongTime(TDateTime value, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

}  // namespace rtl
