#pragma once
// TSntpClient: an SNTP client (NTPv4 client mode) over UDP. Each Query is one request
// and one answer: the offset of the server's clock from ours and the round-trip delay.

#include <cstdint>
#include <string>

#include "core/base/net/Bounds.h"
#include "core/base/rtl/DateTime.h"

namespace sntp {

constexpr std::uint16_t kNtpPort = 123;
constexpr std::int32_t kDefaultTimeoutMs = net::kDefaultReadTimeoutMs;

struct SntpResult {
    std::int64_t offsetNs = 0;  // θ: the server's time minus ours; positive when ours is behind
    std::int64_t delayNs = 0;   // δ: the round trip less the server's own time
    int stratum = 0;            // 1 primary .. 15
    int leap = 0;               // 0 none, 1 a 61 s minute ahead, 2 a 59 s minute ahead
    int version = 0;            // of the answer: 3 or 4
    int precisionLog2 = 0;      // the server clock's resolution as a power of two of seconds
    int pollLog2 = 0;
    std::uint32_t referenceId = 0;
    std::string reference;  // "GPS", "PPS" for stratum 1, else an address (ReferenceIdText)
    double rootDelaySeconds = 0;
    double rootDispersionSeconds = 0;
    std::int64_t serverTransmitUnixNs = 0;  // T3, ns since 1970-01-01 UTC
    std::int64_t localReceiveUnixNs = 0;    // T4 on our real-time clock, same scale
    std::string server;                     // the address asked, "127.0.0.1:123", "[::1]:123"

    double OffsetSeconds() const { return static_cast<double>(offsetNs) / 1e9; }
    double DelaySeconds() const { return static_cast<double>(delayNs) / 1e9; }
    double PrecisionSeconds() const;
    // T3 as a UTC TDateTime.
    rtl::TDateTime ServerTransmitUtc() const;
    // The network time when the answer came in, T4 + θ, as a UTC TDateTime; add
    // LocalUtcOffset() for the local time to show.
    rtl::TDateTime NetworkTimeUtc() const;
    // What the clock must be stepped by to be right: θ in microseconds, never rounded
    // to the second (ClockStepMicroseconds).
    std::int64_t StepMicroseconds() const;
};

class TSntpClient {
public:
    const std::string& Host() const { return host_; }
    // A dotted IPv4 address, a numeric IPv6 address (bare or in brackets), or a name.
    void SetHost(std::string host) { host_ = std::move(host); }
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    // The longest wait in milliseconds for the answer, from the moment the request is
    // sent. 0 or below stands for the default, 2500: a datagram may be lost, so the wait
    // is never without limit.
    std::int32_t Timeout() const { return timeoutMs_; }
    void SetTimeout(std::int32_t ms) { timeoutMs_ = ms; }

    // One request and its answer. T1 is read from the real-time clock just before the
    // send and T4 = T1 + the monotonic interval to the answer; where the system stamps
    // datagrams (Linux), T1 and T4 are moved to the moment the request left and the
    // answer arrived. Datagrams that do not answer this request (shorter than
    // 48 bytes, or without its transmit timestamp as their origin) are passed over and the
    // wait goes on. Raises:
    // - EIdHostRequired / EIdPortRequired for an empty host or port 0;
    // - EIdSocketError (Windows Sockets code) for a failed look-up or socket call, 10061
    //   when the server's port is closed;
    // - ESntpKissOfDeath when the server answers with a kiss-o'-death, or sent one (any
    //   code) earlier in this process: from then on it is not asked again while the process
    //   runs, by this client or any other (public servers refuse service to clients that
    //   keep asking after a kiss-o'-death);
    // - ESntpBadAnswer for an answer that is refused, or, when only such passed-over
    //   datagrams came within the bound, with the reason of the last one;
    // - EIdReadTimeout "Read timed out." when nothing came within the bound.
    SntpResult Query();
    // The address and port the last Query asked, as resolved ("127.0.0.1:123",
    // "[::1]:123"), also when it then failed; empty when the look-up or the socket failed.
    const std::string& Peer() const { return peer_; }

    // Forgets every kiss-o'-death received in this process (for tests).
    static void ForgetKissesOfDeath();

private:
    std::string host_;
    std::uint16_t port_ = kNtpPort;
    std::int32_t timeoutMs_ = kDefaultTimeoutMs;
    std::string peer_;
};

}  // namespace sntp
