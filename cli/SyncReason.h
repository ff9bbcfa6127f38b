#pragma once
// Why --sync left the clock alone, in one English line for the report.

#include <string>

#include "clocksync/ClockSync.h"

namespace cli {

std::string NotSetReason(clocksync::Outcome outcome);

}  // namespace cli
