/*
 * Checks the arithmetic behind an SNTP exchange with fixed numbers, without sockets or clocks.
 * Times pass between signed nanoseconds since 1970 and 64-bit NTP timestamps, four of them give an
 * offset and a delay, and the offset becomes a clock step in microseconds. The request header and
 * the text of a reference id are checked at the end. Because the 32-bit NTP seconds wrap in 2036,
 * reading a timestamp back needs a local time that chooses the era.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/base/rtl/DateTime.h"
#include "core/protocols/sntp/NtpPacket.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/sntp/SntpClient.h"

namespace {

using sntp::NtpTimestamp;

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
// 2036-02-07 06:28:16 UTC: NTP era 1 begins, the 32-bit seconds wrap to 0.
constexpr std::int64_t kEra1Unix = 4'294'967'296LL - sntp::kNtpToUnixSeconds;
// 2026-12-15 12:00:00 UTC.
constexpr std::int64_t kToday = 1'797'336'000LL * kNs;

// Puts the seconds in the high half and fractions of 2^-32 s in the low half, so 0x80000000 is
// half a second. The cast comes before the shift because shifting a 32-bit value by 32 is
// undefined.
NtpTimestamp Ts(std::uint32_t seconds, std::uint32_t fraction = 0) {
    return (static_cast<NtpTimestamp>(seconds) << 32) | fraction;
}

TEST(NtpTime, TimestampsOnBothSidesOfTheEraBoundary) {
    EXPECT_EQ(kEra1Unix, 2'085'978'496LL);
    EXPECT_EQ(sntp::NtpFromUnixNs(kEra1Unix * kNs), Ts(0));
    EXPECT_EQ(sntp::NtpFromUnixNs(kEra1Unix * kNs - kNs / 2), Ts(0xFFFFFFFFu, 0x80000000u));
    EXPECT_EQ(sntp::NtpFromUnixNs(0), Ts(2'208'988'800u));
    // Before 1970 the fraction still counts forward within its second.
    EXPECT_EQ(sntp::NtpFromUnixNs(-kNs / 4), Ts(2'208'988'799u, 0xC0000000u));
    // Each timestamp is read in the era nearest the local time.
    EXPECT_EQ(sntp::UnixNsNear(Ts(1), kEra1Unix * kNs - kNs), (kEra1Unix + 1) * kNs);
    // Seen from a second past the boundary, 0xFFFFFFFF lies 2 s back in era 0 but 4294967294 s
    // ahead in era 1, so the nearer reading is taken.
    EXPECT_EQ(sntp::UnixNsNear(Ts(0xFFFFFFFFu), (kEra1Unix + 1) * kNs), (kEra1Unix - 1) * kNs);
    EXPECT_EQ(sntp::UnixNsNear(Ts(0xFFFFFFFFu, 0x80000000u), kToday), kEra1Unix * kNs - kNs / 2);
    // The TDateTime of the boundary.
    const rtl::DateTimeFields f = rtl::DecodeDateTime(sntp::UnixNsToDateTime(kEra1Unix * kNs));
    EXPECT_EQ(f.year, 2036);
    EXPECT_EQ(f.month, 2);
    EXPECT_EQ(f.day, 7);
    EXPECT_EQ(f.hour, 6);
    EXPECT_EQ(f.minute, 28);
    EXPECT_EQ(f.second, 16);
    // 06:28:16 is 182/675 of a day, which no double holds exactly, so decoding has to round to the
    // millisecond to get 16.000.
    EXPECT_EQ(f.millisecond, 0);
}

struct ExchangeCase {
    const char* name;
    std::int64_t t1;  // ns since 1970
    NtpTimestamp t2;
    NtpTimestamp t3;
    std::int64_t t4;
    std::int64_t offsetNs;
    std::int64_t delayNs;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, GivesOffsetAndDelay) {
    const ExchangeCase c = GetParam();
    // The offset is half of (T2 - T1) + (T3 - T4), the delay (T4 - T1) - (T3 - T2). ServerInEra1
    // has T1 1 s and T4 0.5 s before the boundary, T2 on it and T3 0.5 s after: half of 1 + 1 is 1
    // s, and 0.5 - 0.5 leaves no delay.
    const sntp::OffsetAndDelay result = sntp::ComputeOffsetAndDelay(c.t1, c.t2, c.t3, c.t4);
    // The tolerance of 1 ns covers the conversion, as a nanosecond is not a whole number of 2^-32
    // s units.
    EXPECT_NEAR(result.offsetNs, c.offsetNs, 1);
    EXPECT_NEAR(result.delayNs, c.delayNs, 1);
}

// Server times given in NTP; T1 and T4 on the local clock. Unless said otherwise the
// server holds the request 2 ms and the round trip takes 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, Exchange,
    ::testing::Values(ExchangeCase{"InStep", kToday, sntp::NtpFromUnixNs(kToday + 4 * kMs),
                                   sntp::NtpFromUnixNs(kToday + 6 * kMs), kToday + 10 * kMs, 0, 8 * kMs},
                      ExchangeCase{"ServerAhead", kToday, sntp::NtpFromUnixNs(kToday + 1'234'567'000 + 4 * kMs),
                                   sntp::NtpFromUnixNs(kToday + 1'234'567'000 + 6 * kMs), kToday + 10 * kMs,
                                   1'234'567'000, 8 * kMs},
                      ExchangeCase{"ServerBehindAnHour", kToday,
                                   sntp::NtpFromUnixNs(kToday - 3'600'250 * kMs + 4 * kMs),
                                   sntp::NtpFromUnixNs(kToday - 3'600'250 * kMs + 6 * kMs), kToday + 10 * kMs,
                                   -3'600'250 * kMs, 8 * kMs},
                      // Local clock just before the boundary, the server already past it (era 1).
                      ExchangeCase{"ServerInEra1", kEra1Unix* kNs - kNs, Ts(0, 0), Ts(0, 0x80000000u),
                                   kEra1Unix* kNs - kNs / 2, kNs / 2 + kNs / 2, 0},
                      // Local clock past the boundary, the server still in era 0.
                      ExchangeCase{"ServerInEra0", kEra1Unix* kNs + 2 * kNs, Ts(0xFFFFFFFFu), Ts(0xFFFFFFFFu),
                                   kEra1Unix* kNs + 2 * kNs, -3 * kNs, 0},
                      // Both in era 1, years later.
                      ExchangeCase{"Year2040", (kEra1Unix + 126'230'400LL) * kNs, Ts(126'230'400u, 0x80000000u),
                                   Ts(126'230'400u, 0x80000000u), (kEra1Unix + 126'230'400LL) * kNs, kNs / 2, 0}));

// Halves go away from zero, so the sign matters: -1499 gives -1, where adding 500 and truncating
// would give 0.
TEST(ClockStep, IsTheOffsetInMicrosecondsRoundedToTheNearest) {
    struct Case {
        std::int64_t offsetNs;
        std::int64_t micros;
    };
    for (const Case c : std::vector<Case>{{1'234'567'000, 1'234'567},
                                          {-3'600'250'000'000, -3'600'250'000},
                                          {500'000, 500},
                                          {499, 0},
                                          {500, 1},
                                          {-500, -1},
                                          {-1'499, -1},
                                          {1'999'999'999, 2'000'000},
                                          {999'999'500, 1'000'000},
                                          {0, 0}}) {
        EXPECT_EQ(sntp::ClockStepMicroseconds(c.offsetNs), c.micros) << c.offsetNs;
    }
}

TEST(ClockStep, ResultGivesStepAndNetworkTime) {
    sntp::SntpResult r;
    r.offsetNs = -3'600'250'000'000;
    r.localReceiveUnixNs = kToday + 250 * kMs;  // 12:00:00.250
    r.serverTransmitUnixNs = kToday - 3'600'000 * kMs;
    EXPECT_EQ(r.StepMicroseconds(), -3'600'250'000);
    // Network time is the local receive time plus the offset: 12:00:00.250 less 3600.250 s is
    // 11:00:00.000.
    const rtl::DateTimeFields network = rtl::DecodeDateTime(r.NetworkTimeUtc());
    EXPECT_EQ(network.hour, 11);
    EXPECT_EQ(network.minute, 0);
    EXPECT_EQ(network.second, 0);
    EXPECT_EQ(network.millisecond, 0);
    const rtl::DateTimeFields sent = rtl::DecodeDateTime(r.ServerTransmitUtc());
    EXPECT_EQ(sent.hour, 11);
    EXPECT_EQ(sent.millisecond, 0);
    // Shown as local time eight hours east: the window adds LocalUtcOffset in days.
    const rtl::DateTimeFields local = rtl::DecodeDateTime(r.NetworkTimeUtc() + 8.0 / 24);
    EXPECT_EQ(local.hour, 19);
    EXPECT_EQ(local.millisecond, 0);
}

TEST(NtpPacket, RequestIsVersion4ClientModeWithARandomFraction) {
    // The whole seconds come from the clock and the fraction is the random number, so the 700 ms
    // do not show.
    const NtpTimestamp transmit = sntp::RequestTransmitTimestamp(kToday + 700 * kMs, 0x12345678u);
    EXPECT_EQ(transmit >> 32, sntp::NtpFromUnixNs(kToday) >> 32);
    EXPECT_EQ(transmit & 0xFFFFFFFFu, 0x12345678u);
    // A random number of 0 becomes 1, which keeps the fraction from being zero.
    EXPECT_EQ(sntp::RequestTransmitTimestamp(kToday, 0) & 0xFFFFFFFFu, 1u);
    const std::vector<std::byte> bytes = sntp::EncodeHeader(sntp::ClientRequest(transmit));
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[0], std::byte{0x23});  // leap 0, version 4, mode 3
    // What lies between the first byte and the transmit timestamp in bytes 40 to 47 goes out as
    // zeros.
    for (std::size_t i = 1; i < 40; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << i;
    EXPECT_EQ(sntp::DecodeHeader(bytes).transmit, transmit);
}

TEST(NtpPacket, ReferenceIdAsText) {
    EXPECT_EQ(sntp::ReferenceIdText(1, 0x47505300, false), "GPS");
    EXPECT_EQ(sntp::ReferenceIdText(0, 0x52415445, false), "RATE");
    // The trailing NUL is dropped, but 07 is unprintable within the code and shows as a question
    // mark.
    EXPECT_EQ(sntp::ReferenceIdText(1, 0x41420700, false), "AB?");
    EXPECT_EQ(sntp::ReferenceIdText(2, 0xC0A80001, false), "192.168.0.1");
    EXPECT_EQ(sntp::ReferenceIdText(3, 0x0A1B2C3D, true), "0A1B2C3D");
}

}  // namespace
