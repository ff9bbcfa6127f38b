/*
 * Sends one empty datagram per query and turns the answer into a count and, through DateTime, a
 * local time. DateTimeCard uses a new socket for each query and leaves peer_ and roundTripDelay_
 * behind as state. DateTime needs that delay, so it runs the query to its end first. Failures are
 * raised as exceptions, and a delay measured earlier then stays in place.
 */
#include "core/protocols/rfc868/UdpTime.h"

#include <chrono>
#include <vector>

#include "core/base/net/ServerAddresses.h"
#include "core/base/net/UdpClient.h"
#include "core/base/rtl/Ticks.h"
#include "core/protocols/rfc868/TimeProtocol.h"
#include "core/protocols/rfc868/IdTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

namespace timeclient {
namespace {

constexpr std::size_t kCountSize = 4;
constexpr std::size_t kLargestDatagram = 512;  // only the first four bytes are read

}  // namespace

TUdpTime::TUdpTime() : port_(kTimeProtocolPort) {}

std::uint32_t TUdpTime::DateTimeCard() {
    // Cleared before Open, so a query that fails there does not leave the previous server's
    // address behind.
    peer_.clear();
    net::UdpClient udp;
    udp.Open(host_, port_);
    peer_ = net::EndpointText(udp.PeerAddress(), udp.PeerPort());
    const std::int32_t timeoutMs = timeoutMs_ > 0 ? timeoutMs_ : net::kDefaultReadTimeoutMs;
    const std::uint32_t t0 = rtl::GetTickCount();
    udp.Send({});  // the empty datagram asks for the time
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::byte> datagram;
    bool truncated = false;
    if (!udp.ReceiveUntil(deadline, kLargestDatagram, datagram, truncated)) {
        throw net::EIdReadTimeout("Read timed out.");
    }
    const std::uint32_t t1 = rtl::GetTickCount();
    if (datagram.size() < kCountSize) {
        throw EUdpTimeBadAnswer("The time server's answer has " + std::to_string(datagram.size()) +
                                " bytes; the time takes 4.");
    }
    std::uint32_t count = 0;
    // Most significant byte first: 00 00 01 02 becomes 258.
    for (std::size_t i = 0; i < kCountSize; ++i) count = (count << 8) | std::to_integer<std::uint32_t>(datagram[i]);
    roundTripDelay_ = ElapsedTicks(t0, t1) / 2;
    return count;
}

rtl::TDateTime TUdpTime::DateTime() {
    const std::uint32_t count = DateTimeCard();
    return CountToLocalDateTime(count, roundTripDelay_, baseDate_);
}

}  // namespace timeclient
