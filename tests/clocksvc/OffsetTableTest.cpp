/*
 * Checks how a zone state and a zone record become the local offset from UTC, given as a fraction
 * of a day that is positive east of Greenwich. Most tests call the pure calculation with a record
 * built on the spot, covering exact values, states that raise and totals of a day or more. The
 * later ones go through the installed zone source, using a fake whose answer the test can change
 * between calls. A scope object installs that fake and puts the former source back when it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "clocksvc/LocalUtcOffset.h"
#include "platform/rtl/Exception.h"

using namespace clocksvc;

namespace {

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct OffsetCase {
    const char* name;
    std::uint32_t state;
    TimeZoneRecord record;
    double expected;
};

// Biases are minutes to add to local time to reach UTC, so a place to the east has a negative one.
// A month of 0 says that the record has no such period, and the bias beside it then does not
// count.
TimeZoneRecord Record(std::int32_t bias, std::uint16_t standardMonth = 0, std::int32_t standardBias = 0,
                      std::uint16_t daylightMonth = 0, std::int32_t daylightBias = 0) {
    TimeZoneRecord r;
    r.Bias = bias;
    r.StandardMonth = standardMonth;
    r.StandardBias = standardBias;
    r.DaylightMonth = daylightMonth;
    r.DaylightBias = daylightBias;
    return r;
}

class OffsetTable : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTable, GivesTheExactFraction) {
    const OffsetCase c = GetParam();
    const double got = LocalUtcOffsetFor(c.state, c.record);
    EXPECT_EQ(got, c.expected);  // exact: the value is one rounding of a whole-minute ratio
    // Needed besides the comparison above, because +0.0 and -0.0 compare equal.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
}

// The offset is the negated total bias over 1440 minutes. New York in daylight time has 300 - 60 =
// 240, which gives -240/1440 = -0.1666. A standard bias of 30 counts only with its month set:
// 330/1440 = 0.2291 with it, 300/1440 = 0.2083 without. The unknown state uses the main bias
// alone.
INSTANTIATE_TEST_SUITE_P(
    Zones, OffsetTable,
    ::testing::Values(
        OffsetCase{"Utc", TIME_ZONE_ID_UNKNOWN, Record(0), +0.0},
        OffsetCase{"EightHoursEast", TIME_ZONE_ID_UNKNOWN, Record(-480), 0.3333333333333333},
        OffsetCase{"NewYorkStandard", TIME_ZONE_ID_STANDARD, Record(300, 11, 0, 3, -60), -0.20833333333333334},
        OffsetCase{"NewYorkDaylight", TIME_ZONE_ID_DAYLIGHT, Record(300, 11, 0, 3, -60), -0.16666666666666666},
        OffsetCase{"HalfHourEast", TIME_ZONE_ID_UNKNOWN, Record(-330), 0.22916666666666666},
        OffsetCase{"ThreeQuarterHourEast", TIME_ZONE_ID_UNKNOWN, Record(-345), 0.23958333333333334},
        OffsetCase{"HalfHourWest", TIME_ZONE_ID_UNKNOWN, Record(210), -0.14583333333333334},
        OffsetCase{"DaylightWithoutMonthIgnoresItsBias", TIME_ZONE_ID_DAYLIGHT, Record(300, 11, 0, 0, -60),
                   -0.20833333333333334},
        OffsetCase{"StandardWithoutMonthIgnoresItsBias", TIME_ZONE_ID_STANDARD, Record(300, 0, 30, 3, -60),
                   -0.20833333333333334},
        OffsetCase{"StandardWithMonthAddsItsBias", TIME_ZONE_ID_STANDARD, Record(300, 11, 30, 3, -60),
                   -0.22916666666666666},
        OffsetCase{"UnknownIgnoresBothExtraBiases", TIME_ZONE_ID_UNKNOWN, Record(300, 11, 15, 3, -60),
                   -0.20833333333333334},
        OffsetCase{"UtcWithDaylightBiasAndMonthsSet", TIME_ZONE_ID_UNKNOWN, Record(0, 10, 0, 3, -60), +0.0},
        OffsetCase{"DaylightBringsBiasToZero", TIME_ZONE_ID_DAYLIGHT, Record(60, 10, 0, 3, -60), +0.0},
        OffsetCase{"DaylightEastOfGreenwich", TIME_ZONE_ID_DAYLIGHT, Record(-600, 4, 0, 10, -60), 0.4583333333333333},
        OffsetCase{"JustUnderADayWest", TIME_ZONE_ID_UNKNOWN, Record(1439), -0.9993055555555556},
        OffsetCase{"JustUnderADayEast", TIME_ZONE_ID_UNKNOWN, Record(-1439), 0.9993055555555556},
        OffsetCase{"OneMinuteWest", TIME_ZONE_ID_UNKNOWN, Record(1), -0.0006944444444444445}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

// Negating a floating-point zero would give -0.0, so the sign is checked apart from the value.
TEST(OffsetTable, ZeroBiasGivesPositiveZero) {
    const double got = LocalUtcOffsetFor(TIME_ZONE_ID_UNKNOWN, Record(0));
    EXPECT_EQ(got, 0.0);
    EXPECT_FALSE(std::signbit(got));
}

void ExpectZoneFailure(std::uint32_t state) {
    try {
        // The bias is a valid one, so only the state can be the reason for raising. An exception
        // of another type is not caught here and fails the test as well.
        LocalUtcOffsetFor(state, Record(-480));
        ADD_FAILURE() << "state " << state << " did not raise";
    } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
        EXPECT_EQ(e.Message(), "Failed attempting to retrieve time zone information.");
        EXPECT_STREQ(e.ClassName(), "EIdFailedToRetreiveTimeZoneInfo");
    }
}

TEST(OffsetTable, InvalidStateRaises) { ExpectZoneFailure(TIME_ZONE_ID_INVALID); }
// 3 is the first value above TIME_ZONE_ID_DAYLIGHT, which is 2.
TEST(OffsetTable, StateThreeRaisesLikeAFailedQuery) { ExpectZoneFailure(3); }
TEST(OffsetTable, OtherStatesRaise) {
    ExpectZoneFailure(4);
    ExpectZoneFailure(0x7FFFFFFFu);
    // One below TIME_ZONE_ID_INVALID, so the refusal is not tied to that single value.
    ExpectZoneFailure(0xFFFFFFFEu);
}

// EXPECT_THROW also accepts derived types, so this shows that handlers for either base class catch
// a zone failure.
TEST(OffsetTable, ZoneFailureIsAnIdException) {
    EXPECT_THROW(LocalUtcOffsetFor(3, Record(0)), net::EIdException);
    EXPECT_THROW(LocalUtcOffsetFor(3, Record(0)), rtl::Exception);
}

// The failure text names only the main bias; where an extra bias applies, the total that matters
// is the sum of the two.
void ExpectEncodeFailure(std::uint32_t state, const TimeZoneRecord& record) {
    try {
        LocalUtcOffsetFor(state, record);
        ADD_FAILURE() << "bias " << record.Bias << " did not raise";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
}

// The limit is exclusive: 1439 minutes is in the table above as valid, while 1440 raises in both
// directions.
TEST(OffsetTable, ADayOrMoreRaisesConvertError) {
    ExpectEncodeFailure(TIME_ZONE_ID_UNKNOWN, Record(1440));
    ExpectEncodeFailure(TIME_ZONE_ID_UNKNOWN, Record(-1440));
    // Dropping whole days would leave 100000 - 69 * 1440 = 640 minutes, a plausible offset, so the
    // full total has to be tested.
    ExpectEncodeFailure(TIME_ZONE_ID_UNKNOWN, Record(100000));
    // Reached through the extra bias too.
    ExpectEncodeFailure(TIME_ZONE_ID_DAYLIGHT, Record(1400, 11, 0, 3, 40));
    // -1400 - 40 = -1440, exactly a day east; the standard bias counts because its month is 11.
    ExpectEncodeFailure(TIME_ZONE_ID_STANDARD, Record(-1400, 11, -40, 3, 0));
    // Extreme record values do not wrap around into range.
    ExpectEncodeFailure(TIME_ZONE_ID_DAYLIGHT, Record(INT32_MAX, 0, 0, 3, INT32_MAX));
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be negated in that width. The
    // line above is similar: INT32_MAX twice would wrap to -2 and pass for a two-minute offset.
    ExpectEncodeFailure(TIME_ZONE_ID_UNKNOWN, Record(INT32_MIN));
}

// A zone source whose answer the test sets and whose queries it counts.
class FakeZone : public ZoneSource {
public:
    std::uint32_t state = TIME_ZONE_ID_UNKNOWN;
    TimeZoneRecord record;
    int queries = 0;
    // The record is handed out whatever the state, so a test for a failed query still supplies
    // one.
    std::uint32_t Query(TimeZoneRecord& out) override {
        ++queries;
        out = record;
        return state;
    }
};

// The state changes while the same source stays installed. Two different results and a count of
// two show that neither the answer nor the offset is kept between calls.
TEST(LocalUtcOffset, UsesTheInstalledSourceAfreshOnEveryCall) {
    FakeZone zone;
    ScopedZoneSource scope(zone);
    zone.record = Record(300, 11, 0, 3, -60);
    zone.state = TIME_ZONE_ID_STANDARD;
    EXPECT_EQ(LocalUtcOffset(), -0.20833333333333334);
    zone.state = TIME_ZONE_ID_DAYLIGHT;  // daylight time starts between the calls
    EXPECT_EQ(LocalUtcOffset(), -0.16666666666666666);
    EXPECT_EQ(zone.queries, 2);
}

// The two failures come from different stages: the state is rejected first, and with a good state
// the day limit rejects the bias.
TEST(LocalUtcOffset, PassesTheFailuresOnUnchanged) {
    FakeZone zone;
    ScopedZoneSource scope(zone);
    zone.state = TIME_ZONE_ID_INVALID;
    EXPECT_THROW(LocalUtcOffset(), EIdFailedToRetreiveTimeZoneInfo);
    zone.state = TIME_ZONE_ID_UNKNOWN;
    zone.record = Record(1440);
    EXPECT_THROW(LocalUtcOffset(), rtl::EConvertError);
}

TEST(LocalUtcOffset, ScopesNestAndRestore) {
    FakeZone outer;
    outer.record = Record(-480);
    FakeZone inner;
    inner.record = Record(-330);
    ScopedZoneSource a(outer);
    {
        ScopedZoneSource b(inner);
        EXPECT_EQ(LocalUtcOffset(), 0.22916666666666666);
    }
    EXPECT_EQ(LocalUtcOffset(), 0.3333333333333333);
    // One query each shows that the outer source is not asked while the inner one is installed,
    // and is asked again afterwards.
    EXPECT_EQ(inner.queries, 1);
    EXPECT_EQ(outer.queries, 1);
}

// Floating-point negation changes only the sign bit, so adding the offset and subtracting its
// negation give the same double.
TEST(LocalUtcOffset, NegationIsExact) {
    const double offset = LocalUtcOffsetFor(TIME_ZONE_ID_UNKNOWN, Record(-345));
    const double server = 41372.5;
    EXPECT_EQ(server + offset, server - (-offset));
}

}  // namespace
