// TIdTime's SyncTime belongs to the client's own interface, but it changes the clock, and
// every change of the clock goes through the sync layer: so its body lives here.
#include "core/sync/ClockSync.h"
#include "core/base/rtl/Clocks.h"
#include "core/measure/Measurement.h"
#include "core/protocols/rfc868/IdTime.h"

namespace timeclient {

bool TIdCustomTime::SyncTime() { return SyncTime(clocksync::CurrentPolicy()); }

bool TIdCustomTime::SyncTime(const clocksync::Policy& policy, clocksync::SyncResult* result) {
    lastSyncOutcome_ = clocksync::Outcome::NotAttempted;
    // DateTime's query, keeping the count for the UTC instant.
    sources::Measurement m;
    m.host = Host();
    m.port = Port();
    sources::CountReading r;
    r.host = Host();
    r.port = Port();
    rtl::ClockSource& clocks = rtl::CurrentClockSource();
    const std::int64_t start = clocks.MonotonicNs();
    r.count = DateTimeCard();
    r.receivedUnixNs = clocks.RealTimeNs();
    r.exchangeNs = clocks.MonotonicNs() - start;
    r.roundTripDelayMs = roundTripDelay_;
    r.baseDate = baseDate_;
    m.answer = r;
    m.peer = peer_;
    const clocksync::SyncResult synced = clocksync::Sync({m}, policy);
    lastSyncOutcome_ = synced.outcome;
    if (result != nullptr) *result = synced;
    return lastSyncOutcome_ == clocksync::Outcome::Set;
}

}  // namespace timeclient
