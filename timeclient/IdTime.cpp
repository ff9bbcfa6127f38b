#include "timeclient/IdTime.h"

#include "clock/LocalUtcOffset.h"
#include "clock/SetLocalClock.h"
#include "platform/rtl/Ticks.h"

#include <string>

namespace timeclient {

constexpr std::uint16_t kTimeProtocolPort = 37;

TIdCustomTime::TIdCustomTime() { SetPort(kTimeProtocolPort); }

std::uint32_t TIdCustomTime::DateTimeCard() {
    Connect();
    std::uint32_t count = 0;
    try {
        IOHandler()->SetReadTimeout(FTimeout);
        const std::uint32_t t0 = rtl::GetTickCount();
        count = IOHandler()->ReadLongWord(true);
        const std::uint32_t t1 = rtl::GetTickCount();
        // The read alone, from just after the connect to the fourth byte.
        FRoundTripDelay = ElapsedTicks(t0, t1) / 2;
    } catch (...) {
        // The connection is closed on every path; a failure of the close wins.
        Disconnect();
        throw;
    }
    Disconnect();
    return count;
}

rtl::TDateTime TIdCustomTime::DateTime() {
    const std::uint32_t count = DateTimeCard();
    // 0 stands for "no time"; the zone is not even asked.
    if (count == 0) return 0.0;
    return CountToDateTime(count, FRoundTripDelay, FBaseDate, clocksvc::LocalUtcOffset());
}

bool TIdCustomTime::SyncTime() {
    FLastSyncOutcome = clocksvc::ClockOutcome::NotAttempted;
    // DateTime's query and conversion, keeping the count for the UTC instant.
    const std::uint32_t count = DateTimeCard();
    if (count == 0) return false;
    clocksvc::ClockTarget target;
    target.local = CountToDateTime(count, FRoundTripDelay, FBaseDate, clocksvc::LocalUtcOffset());
    if (target.local == 0.0) return false;
    const std::optional<std::int64_t> utc = CountToUnixMicroseconds(count, FRoundTripDelay, FBaseDate);
    if (!utc) {
        // Beyond any calendar the clock could take.
        FLastSyncOutcome = clocksvc::ClockOutcome::Refused;
        return false;
    }
    target.utcMicroseconds = *utc;
    target.server = Host() + ":" + std::to_string(Port());
    FLastSyncOutcome = clocksvc::SetLocalClock(target);
    return FLastSyncOutcome == clocksvc::ClockOutcome::Set;
}

}  // namespace timeclient
