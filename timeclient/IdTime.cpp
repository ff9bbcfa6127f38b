#include "timeclient/IdTime.h"

#include "clocksvc/LocalUtcOffset.h"
#include "clocksvc/SetLocalClock.h"
#include "platform/rtl/Ticks.h"

#include <string>

namespace timeclient {

constexpr std::uint16_t kTimeProtocolPort = 37;

TIdCustomTime::TIdCustomTime() { SetPort(kTimeProtocolPort); }

std::uint32_t TIdCustomTime::DateTimeCard() {
    Connect();
    std::uint32_t count = 0;
    try {
        IOHandler()->SetReadTimeout(timeout_);
        const std::uint32_t t0 = rtl::GetTickCount();
        count = IOHandler()->ReadLongWord(true);
        const std::uint32_t t1 = rtl::GetTickCount();
        // The read alone, from just after the connect to the fourth byte.
        roundTripDelay_ = ElapsedTicks(t0, t1) / 2;
    } catch (...) {
        // The connection is closed on every path; a failure of the close wins.
        Disconnect();
        throw;
    }
    Disconnect();
    return count;
}

rtl::TDateTime CountToLocalDateTime(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate) {
    if (count == 0) return 0.0;
    return CountToDateTime(count, roundTripDelay, baseDate, clocksvc::LocalUtcOffset());
}

rtl::TDateTime TIdCustomTime::DateTime() {
    const std::uint32_t count = DateTimeCard();
    return CountToLocalDateTime(count, roundTripDelay_, baseDate_);
}

clocksvc::ClockOutcome SetClockFromCount(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate,
                                         const std::string& server) {
    // 0 stands for "no time": the clock is left alone and the zone is not asked.
    if (count == 0) return clocksvc::ClockOutcome::NotAttempted;
    clocksvc::ClockTarget target;
    target.local = CountToLocalDateTime(count, roundTripDelay, baseDate);
    if (target.local == 0.0) return clocksvc::ClockOutcome::NotAttempted;
    const std::optional<std::int64_t> utc = CountToUnixMicroseconds(count, roundTripDelay, baseDate);
    // Beyond any calendar the clock could take.
    if (!utc) return clocksvc::ClockOutcome::Refused;
    target.utcMicroseconds = *utc;
    target.server = server;
    return clocksvc::SetLocalClock(target);
}

bool TIdCustomTime::SyncTime() {
    lastSyncOutcome_ = clocksvc::ClockOutcome::NotAttempted;
    // DateTime's query and conversion, keeping the count for the UTC instant.
    const std::uint32_t count = DateTimeCard();
    lastSyncOutcome_ = SetClockFromCount(count, roundTripDelay_, baseDate_, Host() + ":" + std::to_string(Port()));
    return lastSyncOutcome_ == clocksvc::ClockOutcome::Set;
}

}  // namespace timeclient
