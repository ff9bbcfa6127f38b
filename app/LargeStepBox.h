#pragma once
// The box that puts a step beyond the bound to the user before the clock is set: the
// server, the network time, the system time and the difference, and the question whether
// to set the clock all the same. No is the default; Enter and Esc decline.

#include <QString>

#include <cstdint>

#include "core/base/rtl/DateTimeText.h"
#include "core/sync/ClockSync.h"

class QWidget;

namespace sarnovik {

// The box's text for the plan's step against the bound of boundSeconds.
QString LargeStepText(const clocksync::Plan& plan, std::int64_t boundSeconds, const rtl::TFormatSettings& settings);

// Shows the box over `parent` until the user answers; true when the clock is to be set.
bool ConfirmLargeStep(QWidget* parent, const clocksync::Plan& plan, std::int64_t boundSeconds,
                      const rtl::TFormatSettings& settings);

}  // namespace sarnovik
