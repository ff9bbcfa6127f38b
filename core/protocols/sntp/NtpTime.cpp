#include "core/protocols/sntp/NtpTime.h"

namespace sntp {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

NtpTimestamp NtpFromUnixNs(std::int64_t unixNs) {
    // Floor division, so times before 1970 keep a fraction in 0..1 s.
    std::int64_t seconds = unixNs / kNsPerSecond;
    std::int64_t ns = unixNs % kNsPerSecond;
    if (ns < 0) {
        ns += kNsPerSecond;
        --seconds;
    }
    // ns < 2^30, so ns << 32 fits; the fraction may round up to a whole second.
    const std::uint64_t fraction = ((static_cast<std::uint64_t>(ns) << 32) + kNsPerSecond / 2) / kNsPerSecond;
    const auto ntpSeconds = static_cast<std::uint64_t>(seconds + kNtpToUnixSeconds);
    return (ntpSeconds << 32) + fraction;  // modulo 2^64: the era is dropped
}

std::int64_t FixedToNs(std::int64_t fixed) {
    const std::int64_t seconds = fixed >> 32;  // floor, also for negative values
    const std::uint64_t fraction = static_cast<std::uint64_t>(fixed) & 0xFFFF'FFFFu;
    return seconds * kNsPerSecond + static_cast<std::int64_t>((fraction * kNsPerSecond + (1ull << 31)) >> 32);
}

std::int64_t UnixNsNear(NtpTimestamp timestamp, std::int64_t nearUnixNs) {
    // The difference modulo 2^64 read as signed is the one of least size: the nearest era.
    const auto difference = static_cast<std::int64_t>(timestamp - NtpFromUnixNs(nearUnixNs));
    return nearUnixNs + FixedToNs(difference);
}

OffsetAndDelay ComputeOffsetAndDelay(std::int64_t t1UnixNs, NtpTimestamp t2, NtpTimestamp t3, std::int64_t t4UnixNs) {
    const std::int64_t t2Ns = UnixNsNear(t2, t1UnixNs);
    const std::int64_t t3Ns = UnixNsNear(t3, t1UnixNs);
    const std::int64_t sum = (t2Ns - t1UnixNs) + (t3Ns - t4UnixNs);
    // Halved toward zero; the lost half nanosecond is far below what the clocks resolve.
    return {sum / 2, (t4UnixNs - t1UnixNs) - (t3Ns - t2Ns)};
}

std::int64_t ClockStepMicroseconds(std::int64_t offsetNs) {
    const std::int64_t half = offsetNs < 0 ? -500 : 500;
    return (offsetNs + half) / 1000;
}

rtl::TDateTime UnixNsToDateTime(std::int64_t unixNs) {
    // Whole days and the rest apart, so the day count does not eat the fraction's bits.
    constexpr std::int64_t kNsPerDay = 86'400 * kNsPerSecond;
    std::int64_t days = unixNs / kNsPerDay;
    std::int64_t rest = unixNs % kNsPerDay;
    if (rest < 0) {
        rest += kNsPerDay;
        --days;
    }
    return rtl::UnixDateDelta + static_cast<double>(days) + static_cast<double>(rest) / static_cast<double>(kNsPerDay);
}

}  // namespace sntp
