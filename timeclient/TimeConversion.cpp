#include "timeclient/TimeConversion.h"

namespace timeclient {

std::uint32_t ElapsedTicks(std::uint32_t oldTicks, std::uint32_t newTicks) {
    return newTicks - oldTicks;  // unsigned: modulo 2^32
}

rtl::TDateTime CountToDateTime(std::uint32_t count, std::uint32_t roundTripDelay,
                               rtl::TDateTime baseDate, double localUtcOffset) {
    const std::uint32_t seconds = count + roundTripDelay / 1000;  // wraps like the count
    // Summed in extended precision and rounded once, so the fraction of the count and the
    // offset do not each lose a bit on the way.
    const long double days = static_cast<long double>(rtl::WholeDays(baseDate)) +
                             static_cast<long double>(seconds) / 86400.0L;
    return static_cast<double>(days + static_cast<long double>(localUtcOffset));
}

}  // namespace timeclient
