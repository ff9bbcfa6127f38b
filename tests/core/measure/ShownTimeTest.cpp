// The date-time a Time Protocol reading is shown with: its count read in the era nearest our
// clock when it came.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "core/base/rtl/DateTime.h"
#include "core/measure/ShownTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

namespace {

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kWrapUnix = 2'085'978'496;  // 2036-02-07 06:28:16 UTC, count 2^32 for base date 2

struct ShownCase {
    const char* name;
    std::uint32_t count;
    std::uint32_t delayMs;
    std::int64_t clockUnix;  // our real-time clock when the count came; 0: not read
    // What is shown, as calendar fields at 8 h east.
    int year, month, day, hour, minute, second;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, ReadsTheCountInTheEraNearOurClock) {
    const ShownCase& c = GetParam();
    sources::CountReading r;
    r.count = c.count;
    r.roundTripDelayMs = c.delayMs;
    r.zoneOffset = 1.0 / 3.0;
    r.datetime = timeclient::CountToDateTime(c.count, c.delayMs, r.baseDate, r.zoneOffset);
    r.receivedUnixNs = c.clockUnix * kNs;
    const rtl::DateTimeFields f = rtl::DecodeDateTime(sources::ShownDateTime(r));
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.hour, c.hour);
    EXPECT_EQ(f.minute, c.minute);
    EXPECT_EQ(f.second, c.second);
}

INSTANTIATE_TEST_SUITE_P(Counts, Shown,
                         ::testing::Values(
                             // Just after the wrap, with our clock in 2036: that day, not 1900-01-01.
                             ShownCase{"JustAfterTheWrap", 4, 0, kWrapUnix + 60, 2036, 2, 7, 14, 28, 20},
                             // The last count before the wrap and a delay's second that wraps the sum to 0.
                             ShownCase{"TheDelayWrapsTheSum", 0xFFFFFFFFu, 1000, kWrapUnix + 5, 2036, 2, 7, 14, 28, 16},
                             // Before the wrap the era is 0: DateTime's own value.
                             ShownCase{"BeforeTheWrap", 3574368000u, 0, 1'365'379'205, 2013, 4, 8, 8, 0, 0},
                             // Our clock in 1950: the count of 2036 reads as 1900, the era nearest.
                             ShownCase{"OurClockInTheFifties", 4, 0, -631'152'000, 1900, 1, 1, 8, 0, 4},
                             // No time of our clock: DateTime's value as it stands.
                             ShownCase{"NoClockReading", 4, 0, 0, 1900, 1, 1, 8, 0, 4}),
                         [](const ::testing::TestParamInfo<ShownCase>& i) { return std::string(i.param.name); });

TEST(Shown, ACountOfZeroStaysNoTime) {
    sources::CountReading r;
    r.receivedUnixNs = (kWrapUnix + 60) * kNs;
    EXPECT_EQ(sources::ShownDateTime(r), 0.0);
}

}  // namespace
