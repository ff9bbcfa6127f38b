#include "core/protocols/rfc868/IdTime.h"

#include "core/system/zone/LocalUtcOffset.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/rtl/Ticks.h"
#include "core/protocols/rfc868/TimeProtocol.h"

namespace timeclient {

TIdCustomTime::TIdCustomTime() { SetPort(kTimeProtocolPort); }

std::uint32_t TIdCustomTime::DateTimeCard() {
    peer_.clear();
    Connect();
    peer_ = net::EndpointText(IOHandler()->PeerAddress(), IOHandler()->PeerPort());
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

}  // namespace timeclient
