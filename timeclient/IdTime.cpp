#include "timeclient/IdTime.h"

#include "clock/LocalUtcOffset.h"
#include "clock/SetLocalClock.h"
#include "platform/rtl/Ticks.h"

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
    const rtl::TDateTime value = DateTime();
    if (value == 0.0) return false;
    return clocksvc::SetLocalClock(value);
}

}  // namespace timeclient
