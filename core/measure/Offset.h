#pragma once
// How far a server's clock stands from ours, as an interval: the true offset lies within
// offsetNs plus or minus errorNs. One rule for every reader: the reports, the monitoring
// verdict and the sync layer's selection.
//
// SNTP: the measured offset, within half the delay, the server's precision and the server's
// root distance (root delay / 2 + root dispersion: how far it may be from its reference).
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

// A count's offset: from the exchange on the real-time clock when it was taken (the count
// read in the era nearest it), else from the local date-times (the server's second against
// the clock read after the query). Empty for a count of 0, which is no time.
std::optional<Offset> OffsetOf(const CountReading& reading);
std::optional<Offset> OffsetOf(const SntpReading& reading);
// Either; empty for a measurement without a usable time.
std::optional<Offset> OffsetOf(const Measurement& measurement);

}  // namespace sources
