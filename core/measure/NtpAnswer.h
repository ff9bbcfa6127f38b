#pragma once
// An NTP server's answer as the layers above the measurement read it (SNTP and NTS alike):
// the offset and delay the exchange gave, and what the server said of its own clock. The
// protocol clients' own result types stay below this layer.

#include <cstdint>
#include <string>

#include "core/base/rtl/DateTime.h"

namespace sources {

struct NtpAnswer {
    std::int64_t offsetNs = 0;  // θ: the server's time minus ours; positive when ours is behind
    std::int64_t delayNs = 0;   // δ: the round trip less the server's own time
    int stratum = 0;            // 1 primary .. 15
    int leap = 0;               // 0 none, 1 a 61 s minute ahead, 2 a 59 s minute ahead, 3 not synchronised
    int version = 0;            // of the answer: 3 or 4
    int precisionLog2 = 0;      // the server clock's resolution as a power of two of seconds
    int pollLog2 = 0;
    std::uint32_t referenceId = 0;
    std::string reference;  // "GPS", "PPS" for stratum 1, else an address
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
    // The network time when the answer came in, T4 + θ, as a UTC TDateTime.
    rtl::TDateTime NetworkTimeUtc() const;
    // What the clock must be stepped by to be right: θ in microseconds, rounded to the
    // nearest, never cut to seconds.
    std::int64_t StepMicroseconds() const;
};

}  // namespace sources
