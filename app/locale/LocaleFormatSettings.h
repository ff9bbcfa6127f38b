#pragma once
// The user's locale reduced to the format settings of the date-time text.

#include <QLocale>

#include "core/base/rtl/DateTimeText.h"

namespace locale_settings {

// Short date: day, month and year as numbers in the locale's order, with its separator.
// Long time: "h" or "hh" as the locale writes hours, its time separator, and for a
// 12-hour locale its AM/PM designators before or after the time as it places them. The C
// (POSIX) locale gives ISO 8601's order: "yyyy-mm-dd hh:nn:ss".
rtl::TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

}  // namespace locale_settings
