#pragma once
// The texts of an SNTP get time: a date-time to the millisecond, and how far the local
// clock is from the network's.

#include <QString>

#include <cstdint>

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/DateTimeText.h"

// The date in the short date format, one blank, and the time in the long time format with
// the milliseconds after the seconds ("2013/4/8 8:00:00.133", "8:00:00.133 PM"); the time
// is shown at midnight too.
QString DateTimeWithMillisecondsText(rtl::TDateTime value, const rtl::TFormatSettings& settings);

// "本机时间比网络时间慢 0.123 秒" when the local clock is behind (offset above 0), "快" when
// it is ahead, to the millisecond.
QString ClockOffsetText(std::int64_t offsetNs);

// The difference with its error: "本机时间比网络时间快 1.500 秒（误差 ±0.501 秒）". A Time Protocol
// server counts whole seconds, so its difference is good to about half a second. A difference
// within its error tells nothing of the clock but that it agrees: ClockAgreementText.
QString ClockDifferenceText(std::int64_t offsetNs, std::int64_t errorNs);

// An SNTP or NTS offset: ClockOffsetText, or ClockAgreementText when it is within its error.
QString MeasuredOffsetText(std::int64_t offsetNs, std::int64_t errorNs);

// "本机时间与网络时间一致（误差 ±0.501 秒以内）": the two clocks agree as far as the
// measurement can tell.
QString ClockAgreementText(std::int64_t errorNs);
