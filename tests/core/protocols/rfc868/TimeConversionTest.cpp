/*
 * Checks the arithmetic that turns a 32-bit count of seconds into a local date-time or a UTC
 * instant in microseconds, and the difference of two tick readings. No server or clock takes part:
 * tables feed the two parameterised suites, and the UTC tests call the function directly. In both
 * conversions the sum of count and delay wraps at 2^32, and the base date's fraction is dropped.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "core/protocols/rfc868/TimeConversion.h"

using timeclient::CountToDateTime;
using timeclient::ElapsedTicks;

namespace {

struct TicksCase {
    std::uint32_t oldTicks, newTicks, elapsed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TicksCase; a failure then names its case as "5->4".
void PrintTo(const TicksCase& c, std::ostream* os) { *os << c.oldTicks << "->" << c.newTicks; }

class Elapsed : public ::testing::TestWithParam<TicksCase> {};

TEST_P(Elapsed, CountsModulo2To32) {
    EXPECT_EQ(ElapsedTicks(GetParam().oldTicks, GetParam().newTicks), GetParam().elapsed);
}

// Across the wrap, 4294967000 to 704 is 296 + 704 = 1000. A reading one lower, 5 to 4, counts as
// 2^32 - 1 and not as -1.
INSTANTIATE_TEST_SUITE_P(Readings, Elapsed,
                         ::testing::Values(TicksCase{1000, 1000, 0}, TicksCase{1000, 2999, 1999},
                                           TicksCase{4294967000u, 704, 1000}, TicksCase{4294967295u, 0, 1},
                                           TicksCase{0, 4294967295u, 4294967295u}, TicksCase{5, 4, 4294967295u}));

struct ConversionCase {
    const char* name;
    std::uint32_t count;
    std::uint32_t roundTripDelay;
    double baseDate;
    double offset;
    double expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

constexpr double kEastEight = 1.0 / 3.0;  // what the zone gives for 8 h east
constexpr double kWestFive = -0.20833333333333334;

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesTheExactDouble) {
    const ConversionCase c = GetParam();
    // EXPECT_EQ allows doubles no tolerance, so even reordering the additions in the conversion
    // can fail a case.
    EXPECT_EQ(CountToDateTime(c.count, c.roundTripDelay, c.baseDate, c.offset), c.expected);
}

// 3574368000 is 41370 days of 86400 s, so base 2 gives 41372, and eight hours east add a third.
// Base -1.5 is cut towards zero to -1, hence 3 - 1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Counts, Conversion,
    ::testing::Values(ConversionCase{"KnownCountEastEight", 3574368000u, 0, 2.0, kEastEight, 41372.333333333336},
                      ConversionCase{"TopBitIsNotASign", 0x80000000u, 0, 2.0, 0.0, 24857.134814814814},
                      ConversionCase{"LastCount", 0xFFFFFFFFu, 999, 2.0, 0.0, 49712.26961805556},
                      // Half of a 1999 ms read adds nothing; of 2000 ms one second; of 4000 ms two.
                      ConversionCase{"Delay999AddsNothing", 3574368000u, 999, 2.0, 0.0, 41372.0},
                      ConversionCase{"Delay1000AddsASecond", 3574368000u, 1000, 2.0, 0.0, 41372.0 + 1.0 / 86400},
                      ConversionCase{"Delay2000AddsTwoSeconds", 3574368000u, 2000, 2.0, 0.0, 41372.0 + 2.0 / 86400},
                      ConversionCase{"LastCountWrapsToTheBase", 0xFFFFFFFFu, 1000, 2.0, 0.0, 2.0},
                      ConversionCase{"LastCountWrapsToTheBasePlusOffset", 0xFFFFFFFFu, 1999, 2.0, kEastEight,
                                     2.0 + kEastEight},
                      ConversionCase{"LastCountWrapsOneSecondOn", 0xFFFFFFFFu, 2000, 2.0, 0.0, 2.0 + 1.0 / 86400},
                      ConversionCase{"WholeDaysOfThePositiveBase", 3574368000u, 0, 2.75, 0.0, 41372.0},
                      ConversionCase{"WholeDaysOfTheNegativeBase", 86400u * 3, 0, -1.5, 0.0, 2.0},
                      ConversionCase{"WestOfGreenwich", 3574368000u, 0, 2.0, kWestFive, 41371.791666666664},
                      ConversionCase{"CountOneIsNotZero", 1, 0, 2.0, 0.0, 2.0 + 1.0 / 86400}));

}  // namespace

namespace {

using timeclient::CountToUnixMicroseconds;

TEST(UnixInstant, CountsFromTheWholeDaysOfTheBaseDateInUtc) {
    // 2013-04-08 00:00 UTC, whatever the local zone.
    EXPECT_EQ(CountToUnixMicroseconds(3574368000u, 0, 2.0), 1365379200LL * 1'000'000);
    // Only whole seconds of the delay count, as in the local value.
    EXPECT_EQ(CountToUnixMicroseconds(3574368000u, 1999, 2.0), 1365379201LL * 1'000'000);
    // The sum wraps at 2^32 like the count: 0xFFFFFFFF + 1 s is the base date itself.
    EXPECT_EQ(CountToUnixMicroseconds(0xFFFFFFFFu, 1000, 2.0), -2208988800LL * 1'000'000);
    // Only the base date's whole days count; 25569 is 1970-01-01.
    EXPECT_EQ(CountToUnixMicroseconds(60u, 0, 25569.75), 60LL * 1'000'000);
    // -1.5 counts as day -1, which lies 25570 days before day 25569; the count then adds one day.
    EXPECT_EQ(CountToUnixMicroseconds(86400u, 0, -1.5), (86400LL - 25570 * 86400LL) * 1'000'000);
}

// Day 2958465 is 9999-12-31 and -693594 is the day before 0001-01-01. The count of one second
// keeps the sum within the base day.
TEST(UnixInstant, NoInstantBeyondTheCalendar) {
    EXPECT_FALSE(CountToUnixMicroseconds(1u, 0, 2958466.0).has_value());
    EXPECT_TRUE(CountToUnixMicroseconds(1u, 0, 2958465.0).has_value());
    EXPECT_FALSE(CountToUnixMicroseconds(1u, 0, -693594.0).has_value());
    EXPECT_FALSE(CountToUnixMicroseconds(1u, 0, 1e300).has_value());
    // NaN compares false with both limits, so a check that merely asks whether the value lies
    // outside them would let it through.
    EXPECT_FALSE(CountToUnixMicroseconds(1u, 0, std::numeric_limits<double>::quiet_NaN()).has_value());
}

}  // namespace
