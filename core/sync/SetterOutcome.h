#pragma once
// The clock setter's outcome in the sync layer's words. It names the setter, so it is for
// the sync layer's own code (and its tests), never for a front end: they read Outcome.

#include "core/sync/ClockSync.h"
#include "core/system/clock/SetLocalClock.h"

namespace clocksync {

Outcome OutcomeOf(clocksvc::ClockOutcome outcome);

}  // namespace clocksync
