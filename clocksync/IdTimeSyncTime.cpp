// TIdTime's SyncTime belongs to the client's own interface, but it changes the clock, and
// every change of the clock goes through the sync layer: so its body lives here.
#include <string>

#include "clocksync/ClockSync.h"
#include "timeclient/IdTime.h"

namespace timeclient {

bool TIdCustomTime::SyncTime() {
    lastSyncOutcome_ = clocksync::Outcome::NotAttempted;
    // DateTime's query and conversion, keeping the count for the UTC instant.
    const std::uint32_t count = DateTimeCard();
    const clocksync::Change change =
        clocksync::ChangeFromCount(count, roundTripDelay_, baseDate_, Host() + ":" + std::to_string(Port()));
    lastSyncOutcome_ = clocksync::Apply(change);
    return lastSyncOutcome_ == clocksync::Outcome::Set;
}

}  // namespace timeclient
