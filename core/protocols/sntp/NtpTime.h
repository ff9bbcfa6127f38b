#pragma once
// NTP timestamps and the arithmetic of one exchange, free of any I/O.
//
// A timestamp is 32 bits of seconds and 32 bits of fraction since the start of its era;
// era 0 began 1900-01-01 00:00 UTC and ends 2036-02-07 06:28:16 UTC. A timestamp does not
// say its era, so each one is read in the era that puts it nearest a local time known to
// be close (the request's send time): any time within 68 years of it is read right.

#include <cstdint>

#include "core/base/rtl/DateTime.h"

namespace sntp {

using NtpTimestamp = std::uint64_t;

// Seconds from 1900-01-01 (NTP era 0) to 1970-01-01 (the Unix epoch).
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;

// A time in nanoseconds since 1970-01-01 UTC as a timestamp (its era is dropped), to the
// nearest fraction.
NtpTimestamp NtpFromUnixNs(std::int64_t unixNs);

// A signed 32.32 fixed-point number of seconds in nanoseconds, rounded to the nearest.
std::int64_t FixedToNs(std::int64_t fixed);

// The timestamp, in nanoseconds since 1970-01-01 UTC, in the era nearest nearUnixNs.
std::int64_t UnixNsNear(NtpTimestamp timestamp, std::int64_t nearUnixNs);

// Offset θ = ((T2 − T1) + (T3 − T4)) / 2 and delay δ = (T4 − T1) − (T3 − T2), in
// nanoseconds. T1 (request sent) and T4 (answer received) are local real times; T2 and T3
// (the server's receive and transmit times) are read in the era nearest T1.
struct OffsetAndDelay {
    std::int64_t offsetNs;
    std::int64_t delayNs;
};
OffsetAndDelay ComputeOffsetAndDelay(std::int64_t t1UnixNs, NtpTimestamp t2, NtpTimestamp t3, std::int64_t t4UnixNs);

// The step that sets a clock right by an offset: microseconds, rounded to the nearest
// (halves away from zero). Never cut to whole seconds.
std::int64_t ClockStepMicroseconds(std::int64_t offsetNs);

// Nanoseconds since 1970-01-01 UTC as a TDateTime in UTC.
rtl::TDateTime UnixNsToDateTime(std::int64_t unixNs);

}  // namespace sntp
