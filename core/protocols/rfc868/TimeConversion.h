#pragma once
// The arithmetic of a time query, free of any I/O.

#include <cstdint>
#include <optional>

#include "core/base/rtl/DateTime.h"

namespace timeclient {

// Milliseconds from oldTicks to newTicks on a 32-bit counter, right across one wrap.
std::uint32_t ElapsedTicks(std::uint32_t oldTicks, std::uint32_t newTicks);

// The server's count as a local TDateTime: the count plus the delay's whole seconds
// (wrapping at 2^32), as days after the whole days of baseDate, plus the offset in days.
rtl::TDateTime CountToDateTime(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate,
                               double localUtcOffset);

// The same count as a UTC instant in microseconds since 1970-01-01 00:00 UTC, with no local
// time on the way: the count plus the delay's whole seconds (wrapping at 2^32) after the
// whole days of baseDate. Empty when the instant lies outside the years 1 to 9999.
std::optional<std::int64_t> CountToUnixMicroseconds(std::uint32_t count, std::uint32_t roundTripDelay,
                                                    rtl::TDateTime baseDate);

// The same, read in the era of 2^32 seconds nearest nearUnixMicroseconds, as NTP reads its
// eras: a correct server's count keeps its meaning after it wraps (2036-02-07 for the usual
// base date). Era 0 is CountToUnixMicroseconds itself.
std::optional<std::int64_t> CountToUnixMicrosecondsNear(std::uint32_t count, std::uint32_t roundTripDelay,
                                                        rtl::TDateTime baseDate, std::int64_t nearUnixMicroseconds);

// How many eras of 2^32 seconds lie between era 0 of the count and the era nearest
// nearUnixMicroseconds (negative before it); 0 when the base date is not finite.
std::int64_t CountEraNear(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate,
                          std::int64_t nearUnixMicroseconds);

}  // namespace timeclient
