/*
 * Turns a count into one instant in two forms, UTC microseconds and a local date-time. Both take
 * their era from the same nowUs, so they cannot end up 2^32 seconds apart.
 */
#include "core/measure/CountInstant.h"

#include "core/protocols/rfc868/IdTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

namespace sources {

std::optional<CountInstant> CountInstantNear(std::uint32_t count, std::uint32_t roundTripDelayMs,
                                             rtl::TDateTime baseDate, std::int64_t nowUnixNs,
                                             std::optional<double> zoneOffset) {
    const std::int64_t nowUs = nowUnixNs / 1000;
    const std::optional<std::int64_t> utc =
        timeclient::CountToUnixMicrosecondsNear(count, roundTripDelayMs, baseDate, nowUs);
    if (!utc) return std::nullopt;
    // The local time of the same instant: the count's own conversion, moved by whole eras.
    const std::int64_t era = timeclient::CountEraNear(count, roundTripDelayMs, baseDate, nowUs);
    // Tests whether an offset was given, not its value: 0.0 is used as UTC.
    const rtl::TDateTime local = zoneOffset
                                     ? timeclient::CountToDateTime(count, roundTripDelayMs, baseDate, *zoneOffset)
                                     : timeclient::CountToLocalDateTime(count, roundTripDelayMs, baseDate);
    // A date-time counts days, so one era adds 4294967296 / 86400, about 49710.27.
    return CountInstant{*utc, local + static_cast<double>(era) * 4294967296.0 / 86400.0};
}

}  // namespace sources
