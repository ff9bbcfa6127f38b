// TIdTime's SyncTime belongs to the client's own interface, but it changes the clock, and
// every change of the clock goes through the sync layer: its body is a thin call into the one
// road every front end takes, the time-source layer's measurement of the client's server
// handed to clocksync::Sync. It lives with the window, which stands above both the client
// and the sync layer; the protocol library itself links nothing of this, and only a program
// that calls SyncTime links it (library time_client_sync, free of Qt).
#include "core/sync/ClockSync.h"
#include "core/measure/TimeSource.h"
#include "core/protocols/rfc868/IdTime.h"

namespace timeclient {

bool TIdCustomTime::SyncTime() {
    lastSyncOutcome_ = clocksync::Outcome::NotAttempted;
    // DateTime's query on the client's own host and port; its failures pass on.
    const sources::Measurement measured = sources::MeasureRaising(*this);
    lastSyncOutcome_ = clocksync::Sync({measured}, clocksync::CurrentPolicy()).outcome;
    return lastSyncOutcome_ == clocksync::Outcome::Set;
}

}  // namespace timeclient
