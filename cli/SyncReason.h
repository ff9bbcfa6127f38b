#pragma once
// Why --sync left the clock alone, in one English line for the report.

#include <string>

#include "clocksvc/SetLocalClock.h"

namespace cli {

std::string NotSetReason(clocksvc::ClockOutcome outcome);

}  // namespace cli
