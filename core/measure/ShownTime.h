#pragma once
// A Time Protocol server's time as the front ends show it: the count read in the era nearest
// our clock, as the sync layer reads it. After 2036-02-07 a correct server's count starts
// again from 0; its date is its own, not one of 1900.

#include "core/base/rtl/DateTime.h"
#include "core/measure/Measurement.h"

namespace sources {

// The reading's local date-time (datetime, DateTime's value for the count) moved by the whole
// eras of 2^32 seconds between era 0 and the era nearest our real-time clock when the count
// came (receivedUnixNs). datetime itself for a count of 0 (no time) and for a reading that
// holds no time of our clock.
rtl::TDateTime ShownDateTime(const CountReading& reading);

}  // namespace sources
