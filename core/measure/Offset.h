#pragma once
// How far a server's clock stands from ours, as an interval: the true offset lies within
// offsetNs plus or minus errorNs. One rule for every reader: the reports, the monitoring
// verdict and the sync layer's selection.
//
// SNTP and NTS: the measured offset, within the root distance of RFC 5905 (half the delay
// and root delay together, at least half of MINDISP; the root dispersion; both clocks'
// precision; the dispersion that grows at 15 ppm over the exchange and the sample's age)
// and a fixed allowance for what one sample cannot show (kOneSampleAllowanceNs).
// The Time Protocol: the count names a whole second, truncated, so the server's time lay
// somewhere in that second; its middle is taken, within half a second and half the
// exchange. A correct server's difference is then 0 within its error, never -1 to 0.

#include <cstdint>
#include <optional>

#include "core/measure/Measurement.h"

namespace sources {

struct Offset {
    std::int64_t offsetNs = 0;  // the server's clock minus ours, the interval's middle
    std::int64_t errorNs = 0;   // half the interval's width, never below 0

    double Seconds() const { return static_cast<double>(offsetNs) / 1e9; }
    double ErrorSeconds() const { return static_cast<double>(errorNs) / 1e9; }
    // The smallest offset the interval allows, in seconds: 0 when it holds 0.
    double LeastSeconds() const;
};

// RFC 5905's constants: the frequency tolerance of a clock (PHI, 15 ppm), and the least
// dispersion of an exchange (MINDISP, 10 ms), which the root distance takes as the least
// total delay.
constexpr double kFrequencyTolerance = 15e-6;
constexpr std::int64_t kMinDispersionNs = 10'000'000;
// The precision of our own clock's readings: ns readings that cost well under a microsecond
// (clock_gettime, GetSystemTimePreciseAsFileTime); about 2^-20 s, as ntpd finds on such
// systems.
constexpr std::int64_t kLocalPrecisionNs = 1'000;
// What one sample cannot show: how far the server wanders between its own updates, and what
// its stated root dispersion leaves out. chrony starts every source with a wide frequency
// error, so a young source's interval stays milliseconds wide until many samples narrow it;
// here a server gives one answer (the best of a short burst at most), so each interval is
// widened by this much instead. Honest servers, each within a millisecond or two of UTC,
// then agree however tightly they state their own error, while an answer a second or more
// off still stands alone.
constexpr std::int64_t kOneSampleAllowanceNs = 5'000'000;

// A count's offset: the middle of the server's second (the count read in the era nearest the
// exchange) against the middle of the exchange on our real-time clock. Empty for a count of
// 0, which is no time, and for a reading that holds no exchange (receivedUnixNs 0).
std::optional<Offset> OffsetOf(const CountReading& reading);
// An SNTP or NTS answer's offset as it stands atUnixNs (ns since 1970 on our real-time
// clock): its dispersion grows with the time since the answer came in. 0, or a time before
// the answer: as it stood then.
std::optional<Offset> OffsetOf(const SntpReading& reading, std::int64_t atUnixNs = 0);
// Either; empty for a measurement without a usable time.
std::optional<Offset> OffsetOf(const Measurement& measurement, std::int64_t atUnixNs = 0);

}  // namespace sources
