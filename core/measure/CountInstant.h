#pragma once
// A Time Protocol count as an instant of our clock's time: the arithmetic the sync layer needs
// to set the clock to a count, kept in this layer beside the clients that read the count.

#include <cstdint>
#include <optional>

#include "core/base/rtl/DateTime.h"

namespace sources {

struct CountInstant {
    std::int64_t utcMicroseconds = 0;  // since 1970-01-01 00:00 UTC
    rtl::TDateTime local = 0.0;        // the same instant as local time
};

// The start of the count's second plus the delay's whole seconds, read in the era of 2^32
// seconds nearest nowUnixNs (so a correct server's count keeps its meaning after 2036), as
// the UTC instant and as local time in zoneOffset (days; the zone asked now when empty).
// Empty when the instant lies outside any calendar the clock could take. The caller treats a
// count of 0 (no time) before it asks. Raises EIdFailedToRetreiveTimeZoneInfo when the zone
// is asked and cannot be read.
std::optional<CountInstant> CountInstantNear(std::uint32_t count, std::uint32_t roundTripDelayMs,
                                             rtl::TDateTime baseDate, std::int64_t nowUnixNs,
                                             std::optional<double> zoneOffset);

}  // namespace sources
