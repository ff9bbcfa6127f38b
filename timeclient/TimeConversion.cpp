#include "timeclient/TimeConversion.h"

#include <cmath>

namespace timeclient {

std::uint32_t ElapsedTicks(std::uint32_t oldTicks, std::uint32_t newTicks) {
    return newTicks - oldTicks;  // unsigned: modulo 2^32
}

rtl::TDateTime CountToDateTime(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate,
                               double localUtcOffset) {
    const std::uint32_t seconds = count + roundTripDelay / 1000;  // wraps like the count
    // Summed in extended precision and rounded once, so the fraction of the count and the
    // offset do not each lose a bit on the way.
    const long double days =
        static_cast<long double>(rtl::WholeDays(baseDate)) + static_cast<long double>(seconds) / 86400.0L;
    return static_cast<double>(days + static_cast<long double>(localUtcOffset));
}

std::optional<std::int64_t> CountToUnixMicroseconds(std::uint32_t count, std::uint32_t roundTripDelay,
                                                    rtl::TDateTime baseDate) {
    constexpr double kUnixEpochDay = 25569.0;                     // 1970-01-01 as a TDateTime
    constexpr double kFirstDay = -693593.0;                       // 0001-01-01
    constexpr double kDayAfterLast = 2958466.0;                   // 10000-01-01
    const std::uint32_t seconds = count + roundTripDelay / 1000;  // wraps like the count
    const double baseDays = rtl::WholeDays(baseDate);
    if (!std::isfinite(baseDays)) return std::nullopt;
    // Exact in a double: whole days and seconds stay far below 2^53.
    const double day = baseDays + static_cast<double>(seconds / 86400);
    if (day < kFirstDay || day >= kDayAfterLast) return std::nullopt;
    const std::int64_t unixSeconds =
        static_cast<std::int64_t>(baseDays - kUnixEpochDay) * 86400 + static_cast<std::int64_t>(seconds);
    return unixSeconds * 1'000'000;
}

}  // namespace timeclient
