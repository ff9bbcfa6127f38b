#pragma once
// One measurement of a server's time, whatever the protocol: what the server sent and what
// it means beside our clock, or why there is nothing. The protocol clients measure; the
// front ends present a Measurement and the sync layer turns it into a change of the clock.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/rtl/DateTime.h"
#include "core/measure/FailureCause.h"
#include "core/measure/NtpAnswer.h"
#include "core/measure/ServerAddress.h"
#include "core/protocols/rfc868/TimeProtocol.h"
#include "core/protocols/sntp/SntpClient.h"

namespace sources {

// A Time Protocol server's answer (RFC 868, over TCP or UDP): its count and what it means
// here. The count and the date-time come from the same exchange.
struct CountReading {
    std::string host;
    std::uint16_t port = timeclient::kTimeProtocolPort;
    std::uint32_t count = 0;             // seconds since baseDate (UTC); 0 means no time was sent
    rtl::TDateTime datetime = 0.0;       // the server's time as local time; exactly 0 for a count of 0
    std::uint32_t roundTripDelayMs = 0;  // half the read (TCP) or of the exchange (UDP), in ms
    rtl::TDateTime system = 0.0;         // the local clock at the end of the query
    rtl::TDateTime baseDate = 2.0;       // the date-time of count 0; only its whole days count
    // The exchange on our real-time clock: the count was read from the server somewhere in
    // the receivedUnixNs - exchangeNs .. receivedUnixNs (ns since 1970), from the start of
    // the connect (TCP) or the send (UDP) to the four bytes.
    std::int64_t receivedUnixNs = 0;
    std::int64_t exchangeNs = 0;
    double zoneOffset = 0.0;  // local time minus UTC, in days, as the local times were made
};

// An SNTP answer: the offset, the delay and the server's clock, and both clocks as local
// time at the moment the answer came in.
struct SntpReading {
    std::string host;
    std::uint16_t port = sntp::kNtpPort;
    NtpAnswer result;
    rtl::TDateTime networkTime = 0.0;  // T4 + offset, local
    rtl::TDateTime system = 0.0;       // T4, local
    double zoneOffset = 0.0;           // local time minus UTC, in days, as the local times were made
    // NTS: the answer was authenticated, and the NTP server the key exchange named (host
    // and port are then the key-exchange server's).
    bool authenticated = false;
    std::string ntpHost;
    std::uint16_t ntpPort = 0;
};

// A query that raised: what it means, its exception's class and message, and what else it said.
struct Failure {
    std::string host;
    std::uint16_t port = timeclient::kTimeProtocolPort;
    FailureCause cause = FailureCause::Other;  // CauseOfCurrentException where it was caught
    std::string className;
    std::string message;
    std::optional<std::int32_t> lastError;  // socket errors only (a Windows Sockets code)
    std::string kissCode;                   // a kiss-o'-death's code: "RATE", "DENY", ...
    std::string detail;                     // the exception's finer reason (rtl::Exception::Detail)
    // NTS: the NTP server the key exchange named, when the failure came from it (host and
    // port are then the key-exchange server's); empty otherwise.
    std::string ntpHost;
    std::uint16_t ntpPort = 0;
};

struct Measurement {
    std::string host;  // as asked
    std::uint16_t port = 0;
    ServerProtocol protocol = ServerProtocol::TimeProtocol;
    std::optional<CountReading> answer;  // a Time Protocol server's four bytes (the count may be 0)
    std::optional<SntpReading> ntp;      // an SNTP answer
    Failure failure;                     // what was raised when there is neither
    rtl::TDateTime clockAfter = 0.0;     // the local clock read right after the query
    double seconds = 0.0;                // the whole query, from the look-up to the close
    // The address and port that were asked, as resolved ("127.0.0.1:123", "[::1]:37"); for
    // NTS the NTP server's that answered. One server however it was named ("localhost",
    // "127.0.0.1"); empty when no address was reached (a failed look-up, an NTS failure).
    std::string peer;

    bool Answered() const { return answer.has_value() || ntp.has_value(); }
};

}  // namespace sources
