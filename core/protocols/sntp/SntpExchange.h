#pragma once
// The parts of an SNTP query that another NTP client (NTS) shares: one timed request and
// its answer over a connected UDP socket, the kiss-o'-death rules and the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/net/UdpClient.h"
#include "core/protocols/sntp/NtpPacket.h"
#include "core/base/rtl/Clocks.h"
#include "core/protocols/sntp/SntpClient.h"

namespace sntp {

// An answer taken in, with T1 (when the request left) and T4 (when the answer came), both
// on the real-time clock in ns since 1970, T4 = T1 + the monotonic interval.
struct TimedAnswer {
    std::vector<std::byte> datagram;
    NtpHeader header;
    std::int64_t t1UnixNs = 0;
    std::int64_t t4UnixNs = 0;
    std::int64_t arrivalMonotonicNs = 0;
};

// Looks at a datagram that carries the request's transmit timestamp as its origin: an
// empty text takes it, any other text passes it over with that reason.
using AnswerScreen = std::function<std::string(const std::vector<std::byte>& datagram, const NtpHeader& header)>;

// Sends the request (whose transmit timestamp is transmit) and waits up to timeoutMs for
// an answer. Datagrams shorter than 48 bytes, without transmit as their origin, or passed
// over by the screen (when one is given) are left behind and the wait goes on. Empty when
// the bound passed first; passedOver then tells why the last datagram was passed over
// (empty when none came). EIdSocketError for a failed send or receive.
std::optional<TimedAnswer> ExchangeDatagrams(net::UdpClient& udp, rtl::ClockSource& clocks,
                                             const std::vector<std::byte>& request, NtpTimestamp transmit,
                                             std::int32_t timeoutMs, const AnswerScreen& screen,
                                             std::string& passedOver);

// Raises ESntpKissOfDeath when the server (an "address:port" text) sent a kiss-o'-death
// earlier in this process: it is not asked again.
void RefuseAfterKiss(const std::string& server);

// The checks of an answer to our request, in order: ProtocolFault (ESntpBadAnswer), a
// kiss-o'-death (KissCode: ESntpKissOfDeath, and the server remembered so for the rest of the
// process), NotSynchronisedFault (ESntpNotSynchronised), then ClockFault (ESntpBadAnswer).
// Returns when the answer passes.
void CheckAnswer(const NtpHeader& answer, const std::string& server);

// The result of an answer that passed CheckAnswer, once the exchange's own times make sense
// (ExchangeFault; ESntpBadAnswer when they do not). overIPv6: the answer came over IPv6
// (for the reference).
SntpResult ResultFromAnswer(const NtpHeader& answer, std::int64_t t1UnixNs, std::int64_t t4UnixNs, bool overIPv6,
                            const std::string& server);

// Forgets every kiss-o'-death received (TSntpClient::ForgetKissesOfDeath).
void ForgetKisses();

// 32 bits from the system's random source.
std::uint32_t RandomBits();

}  // namespace sntp
