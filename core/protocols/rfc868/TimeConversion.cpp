#include "core/protocols/rfc868/TimeConversion.h"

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
    constexpr double kFirstDay = -693593.0;                       // 0001-01-01
    constexpr double kDayAfterLast = 2958466.0;                   // 10000-01-01
    const std::uint32_t seconds = count + roundTripDelay / 1000;  // wraps like the count
    const double baseDays = rtl::WholeDays(baseDate);
    if (!std::isfinite(baseDays)) return std::nullopt;
    // Exact in a double: whole days and seconds stay far below 2^53.
    const double day = baseDays + static_cast<double>(seconds / 86400);
    if (day < kFirstDay || day >= kDayAfterLast) return std::nullopt;
    const std::int64_t unixSeconds =
        static_cast<std::int64_t>(baseDays - rtl::UnixDateDelta) * 86400 + static_cast<std::int64_t>(seconds);
    return unixSeconds * 1'000'000;
}

std::int64_t CountEraNear(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate,
                          std::int64_t nearUnixMicroseconds) {
    constexpr std::int64_t kEraSeconds = std::int64_t{1} << 32;
    const double baseDays = rtl::WholeDays(baseDate);
    if (!std::isfinite(baseDays) || std::fabs(baseDays) > 1e9) return 0;
    const std::uint32_t seconds = count + roundTripDelay / 1000;  // wraps like the count
    const std::int64_t eraZero = static_cast<std::int64_t>(baseDays - rtl::UnixDateDelta) * 86400 + seconds;
    const std::int64_t near = nearUnixMicroseconds / 1'000'000;
    // Rounded to the nearest era, halves away from era 0.
    const std::int64_t distance = near - eraZero;
    const std::int64_t half = distance < 0 ? -kEraSeconds / 2 : kEraSeconds / 2;
    return (distance + half) / kEraSeconds;
}

std::optional<std::int64_t> CountToUnixMicrosecondsNear(std::uint32_t count, std::uint32_t roundTripDelay,
                                                        rtl::TDateTime baseDate, std::int64_t nearUnixMicroseconds) {
    const std::int64_t era = CountEraNear(count, roundTripDelay, baseDate, nearUnixMicroseconds);
    // The era moves the base date by whole days: 2^32 s is 49710 days and 23296 s, so the
    // era's shift is added to the instant rather than to the base date.
    const std::optional<std::int64_t> eraZero = CountToUnixMicroseconds(count, roundTripDelay, baseDate);
    constexpr std::int64_t kEraMicroseconds = (std::int64_t{1} << 32) * 1'000'000;
    constexpr std::int64_t kFirstMicroseconds = -62135596800LL * 1'000'000;      // 0001-01-01
    constexpr std::int64_t kAfterLastMicroseconds = 253402300800LL * 1'000'000;  // 10000-01-01
    if (era == 0) return eraZero;
    // Era 0 itself may lie outside the calendar while the nearest era does not.
    const double baseDays = rtl::WholeDays(baseDate);
    const std::uint32_t seconds = count + roundTripDelay / 1000;
    const std::int64_t instant =
        (static_cast<std::int64_t>(baseDays - rtl::UnixDateDelta) * 86400 + seconds) * 1'000'000 +
        era * kEraMicroseconds;
    if (instant < kFirstMicroseconds || instant >= kAfterLastMicroseconds) return std::nullopt;
    return instant;
}

}  // namespace timeclient
