#pragma once
// The two clocks an SNTP query reads: the real-time clock for the moment the request
// leaves (T1), and a monotonic clock for how long the answer took, so that a step of the
// real-time clock during the query cannot distort it (T4 = T1 + monotonic interval).

#include <cstdint>

namespace sntp {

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
// The installed source: the system's unless a test installed another.
ClockSource& CurrentClockSource();

// Installs a source for the lifetime of this object and puts the previous one back after.
class ScopedClockSource {
public:
    explicit ScopedClockSource(ClockSource& source);
    ~ScopedClockSource();
    ScopedClockSource(const ScopedClockSource&) = delete;
    ScopedClockSource& operator=(const ScopedClockSource&) = delete;

private:
    ClockSource* previous_;
};

}  // namespace sntp
