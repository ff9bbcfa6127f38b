#pragma once
// SetLocalClock and StepClock: set the system clock to a new time, or move it by a step,
// and tell how that went. Each system's back end does the work: on Linux the UTC instant
// or the step (clock_linux.cpp), on Windows the local calendar fields under the right to
// change the time (ClockWindows.h). Only the sync layer calls these.

#include <cstdint>
#include <string>

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Seam.h"

namespace clocksvc {

// How a call to set the clock ended.
enum class ClockOutcome {
    NotAttempted,                // nothing was asked of the clock (the server sent no time)
    Set,                         // the clock took the new time
    NoRight,                     // the right to change the time could not be had: not granted, refused
                                 // by the administrator, or no system bus or time service to ask
    AutomaticSyncOn,             // the time service refuses while automatic time synchronisation is on
    Refused,                     // the system refused the new time for another reason
    ServiceDidNotAnswer,         // the time service gave no answer within its bound
    ServiceAnswerNotUnderstood,  // the time service's answer was neither success nor an error
};

// The new time, in both forms a back end may need: local calendar fields for systems that
// set the clock from them (Windows), the UTC instant for those that take an instant (Linux).
struct ClockTarget {
    rtl::TDateTime local = 0.0;
    std::int64_t utcMicroseconds = 0;  // since 1970-01-01 00:00 UTC
    std::string server;                // where the time came from, for the system's log
};

// What sets the clock: the system's own back end, or a fake in tests.
class ClockBackEnd {
public:
    virtual ~ClockBackEnd() = default;
    // Sets the clock to the target.
    virtual ClockOutcome SetClock(const ClockTarget& target) = 0;
    // Moves the clock by deltaMicroseconds (positive: forward) from where it stands.
    virtual ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) = 0;
};

// This system's back end.
ClockBackEnd& SystemClockBackEnd();

// The seam SetLocalClock and StepClock go through.
rtl::Seam<ClockBackEnd>& ClockBackEndSeam();

// Installs a back end for the lifetime of this object.
class ScopedClockBackEnd : public rtl::ScopedOverride<ClockBackEnd> {
public:
    explicit ScopedClockBackEnd(ClockBackEnd& backEnd) : ScopedOverride(ClockBackEndSeam(), backEnd) {}
};

// Sets the clock through the installed back end (the system's by default). Raises nothing.
ClockOutcome SetLocalClock(const ClockTarget& target);
// Steps the clock through the installed back end. Raises nothing.
ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server);

}  // namespace clocksvc
