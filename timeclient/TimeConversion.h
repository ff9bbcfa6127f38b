#pragma once
// The arithmetic of a time query, free of any I/O.

#include <cstdint>

#include "platform/rtl/DateTime.h"

namespace timeclient {

// Milliseconds from oldTicks to newTicks on a 32-bit counter, right across one wrap.
std::uint32_t ElapsedTicks(std::uint32_t oldTicks, std::uint32_t newTicks);

// The server's count as a local TDateTime: the count plus the delay's whole seconds
// (wrapping at 2^32), as days after the whole days of baseDate, plus the offset in days.
rtl::TDateTime CountToDateTime(std::uint32_t count, std::uint32_t roundTripDelay,
                               rtl::TDateTime baseDate, double localUtcOffset);

}  // namespace timeclient
