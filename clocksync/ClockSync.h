#pragma once
// The sync layer: what a measurement asks of the system clock, and the one place where
// that change is carried out (SetLocalClock / StepClock). The front ends measure through
// the time-source layer, hand the measurement here and report the outcome; the window's
// TIdTime::SyncTime comes through here too.

#include <cstdint>
#include <string>

#include "clocksvc/SetLocalClock.h"
#include "platform/rtl/DateTime.h"
#include "sntp/SntpClient.h"
#include "sources/Measurement.h"

namespace clocksync {

// How a sync ended, as the front ends report it: the clock setter's outcomes, and the
// reasons of this layer for leaving the clock alone.
enum class Outcome {
    NotAttempted,     // nothing was asked of the clock: the server sent no time (a count of 0)
    Set,              // the clock took the new time
    NoRight,          // the right to change the time could not be had: not granted, refused
                      // by the administrator, or no system bus or time service to ask
    AutomaticSyncOn,  // the time service refuses while automatic time synchronisation is on
    Refused,          // the system refused the new time for another reason
};

// The clock setter's outcome as a sync outcome.
Outcome OutcomeOf(clocksvc::ClockOutcome outcome);

// The change a measurement asks of the clock.
struct Change {
    enum class Kind {
        None,    // nothing to change; whyNone says why
        SetTo,   // set the clock to target (the Time Protocol's whole seconds)
        StepBy,  // move the clock by stepMicroseconds from where it stands (SNTP)
    };
    Kind kind = Kind::None;
    clocksvc::ClockTarget target;
    std::int64_t stepMicroseconds = 0;
    std::string server;  // where the time came from, for the system's log
    Outcome whyNone = Outcome::NotAttempted;
};

// A Time Protocol count: the clock set to the count plus the delay's whole seconds after
// baseDate's whole days, as the UTC instant and as local time in the zone's offset now.
// None (NotAttempted) for a count of 0, which stands for "no time", without asking the
// zone; None (Refused) for an instant beyond any calendar the clock could take. Raises
// EIdFailedToRetreiveTimeZoneInfo when the zone cannot be read.
Change ChangeFromCount(std::uint32_t count, std::uint32_t roundTripDelayMs, rtl::TDateTime baseDate,
                       const std::string& server);
// An SNTP answer: a step by the measured offset, to the microsecond, never cut to seconds.
Change ChangeFromSntp(const sntp::SntpResult& result);
// Either, by what the measurement holds; None (NotAttempted) when it holds no answer.
Change ChangeFrom(const sources::Measurement& measurement);

// Carries the change out through the clock back end and says how that went; a change of
// kind None asks nothing of the clock and ends as whyNone. Raises nothing.
Outcome Apply(const Change& change);

}  // namespace clocksync
