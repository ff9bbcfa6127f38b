#pragma once
// A sync policy without the bound on the step and without the build-day floor, for tests
// whose servers send fixed times of long ago (2013-04-08) to check what is handed to the
// clock. The bound and the floor have tests of their own (tests/core/sync).

#include "core/sync/ClockSync.h"

namespace fakes {

inline clocksync::Policy OpenPolicy() {
    clocksync::Policy p;
    p.maxStepSeconds = 0;
    p.notBeforeUnixSeconds = -62135596800;  // 0001-01-01: any time the calendar has
    return p;
}

}  // namespace fakes
