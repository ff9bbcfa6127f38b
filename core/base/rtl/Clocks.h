#pragma once
// The two clocks a time measurement reads, to the nanosecond: the real-time clock for the
// moment a request leaves, and a monotonic clock for how long the answer took, so that a
// step of the real-time clock during a query cannot distort it (T4 = T1 + monotonic
// interval). The clock setter reads the real-time clock too, before and after a change.

#include <cstdint>

#include "core/base/rtl/Seam.h"

namespace rtl {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Nanoseconds since 1970-01-01 UTC.
    virtual std::int64_t RealTimeNs() = 0;
    // Nanoseconds since an arbitrary start; never goes back.
    virtual std::int64_t MonotonicNs() = 0;
    // Whether the system's own send and arrival stamps of datagrams are readings of this
    // real-time clock. Stand-ins say no, and the stamps are not used.
    virtual bool SharesSystemStamps() const = 0;
};

// The system's clocks.
ClockSource& SystemClockSource();

// The seam every reader of these clocks goes through.
Seam<ClockSource>& ClockSourceSeam();

// The installed source: the system's unless a test installed another.
inline ClockSource& CurrentClockSource() { return ClockSourceSeam().Get(); }

// Installs a source for the lifetime of this object and puts the previous one back after.
class ScopedClockSource : public ScopedOverride<ClockSource> {
public:
    explicit ScopedClockSource(ClockSource& source) : ScopedOverride(ClockSourceSeam(), source) {}
};

}  // namespace rtl
