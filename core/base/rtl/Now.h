#pragma once
// The operating system's current local date and time, to the millisecond.

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Seam.h"

namespace rtl {

// Local time now. Reads the installed clock (the system's by default).
TDateTime Now();

// Where local time comes from; tests install a fixed or stepping clock.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual TDateTime Now() = 0;
};

// The system's own local time (clock_gettime and localtime_r on POSIX, GetLocalTime on Windows).
TDateTime SystemLocalTime();

// The seam Now reads.
Seam<LocalClock>& LocalClockSeam();

// Installs a clock for the lifetime of this object and puts the previous one back after.
class ScopedLocalClock : public ScopedOverride<LocalClock> {
public:
    explicit ScopedLocalClock(LocalClock& clock) : ScopedOverride(LocalClockSeam(), clock) {}
};

}  // namespace rtl
