/*
 * Pins down how a zone state and a time zone record become a local offset, given as a fraction of
 * a day that is positive east of Greenwich. The table and failure tests hand both values straight
 * to LocalUtcOffsetFor. The later tests mostly go through LocalUtcOffset instead, with a FakeZone
 * installed for the length of a scope to supply the state and the record. Offsets are compared
 * exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/system/zone/LocalUtcOffset.h"
#include "core/base/rtl/Exception.h"
#include "tests/support/Fakes.h"

using namespace clocksvc;

namespace {

struct OffsetCase {
    const char* name;
    ZoneState state;
    TimeZoneRecord record;
    double expected;
};

// Bias counts minutes west of UTC, so eastern zones are negative: -480 gives 480/1440, a third of
// a day. The standard pair comes before the daylight pair, each month ahead of its bias, and a
// month left at 0 keeps that pair's bias out of the result.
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
    // EXPECT_EQ takes -0.0 and +0.0 as equal, so the sign needs its own check; negating a
    // floating-point zero bias would give -0.0.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
}

// An extra bias counts only when the state selects it and its month is set. New York in daylight
// time gives 300 - 60 = 240 and so -240/1440 = -0.1666...; with DaylightMonth 0 the -60 is dropped
// and -300/1440 remains. The names end up in the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Zones, OffsetTable,
    ::testing::Values(
        OffsetCase{"Utc", ZoneState::Unknown, Record(0), +0.0},
        OffsetCase{"EightHoursEast", ZoneState::Unknown, Record(-480), 0.3333333333333333},
        OffsetCase{"NewYorkStandard", ZoneState::Standard, Record(300, 11, 0, 3, -60), -0.20833333333333334},
        OffsetCase{"NewYorkDaylight", ZoneState::Daylight, Record(300, 11, 0, 3, -60), -0.16666666666666666},
        OffsetCase{"HalfHourEast", ZoneState::Unknown, Record(-330), 0.22916666666666666},
        OffsetCase{"ThreeQuarterHourEast", ZoneState::Unknown, Record(-345), 0.23958333333333334},
        OffsetCase{"HalfHourWest", ZoneState::Unknown, Record(210), -0.14583333333333334},
        OffsetCase{"DaylightWithoutMonthIgnoresItsBias", ZoneState::Daylight, Record(300, 11, 0, 0, -60),
                   -0.20833333333333334},
        OffsetCase{"StandardWithoutMonthIgnoresItsBias", ZoneState::Standard, Record(300, 0, 30, 3, -60),
                   -0.20833333333333334},
        OffsetCase{"StandardWithMonthAddsItsBias", ZoneState::Standard, Record(300, 11, 30, 3, -60),
                   -0.22916666666666666},
        OffsetCase{"UnknownIgnoresBothExtraBiases", ZoneState::Unknown, Record(300, 11, 15, 3, -60),
                   -0.20833333333333334},
        OffsetCase{"UtcWithDaylightBiasAndMonthsSet", ZoneState::Unknown, Record(0, 10, 0, 3, -60), +0.0},
        OffsetCase{"DaylightBringsBiasToZero", ZoneState::Daylight, Record(60, 10, 0, 3, -60), +0.0},
        OffsetCase{"DaylightEastOfGreenwich", ZoneState::Daylight, Record(-600, 4, 0, 10, -60), 0.4583333333333333},
        OffsetCase{"JustUnderADayWest", ZoneState::Unknown, Record(1439), -0.9993055555555556},
        OffsetCase{"JustUnderADayEast", ZoneState::Unknown, Record(-1439), 0.9993055555555556},
        OffsetCase{"OneMinuteWest", ZoneState::Unknown, Record(1), -0.0006944444444444445}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST(OffsetTable, ZeroBiasGivesPositiveZero) {
    const double got = LocalUtcOffsetFor(ZoneState::Unknown, Record(0));
    EXPECT_EQ(got, 0.0);
    EXPECT_FALSE(std::signbit(got));
}

// The bias of -480 is valid in itself, so the state alone must cause the error. An exception of
// another type escapes the helper and fails the calling test.
void ExpectZoneFailure(ZoneState state) {
    try {
        LocalUtcOffsetFor(state, Record(-480));
        ADD_FAILURE() << "state " << static_cast<std::uint32_t>(state) << " did not raise";
    } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
        EXPECT_EQ(e.Message(), "Failed attempting to retrieve time zone information.");
        EXPECT_STREQ(e.ClassName(), "EIdFailedToRetreiveTimeZoneInfo");
    }
}

TEST(OffsetTable, InvalidStateRaises) { ExpectZoneFailure(ZoneState::Invalid); }
TEST(OffsetTable, StateThreeRaisesLikeAFailedQuery) { ExpectZoneFailure(ZoneState{3}); }
TEST(OffsetTable, OtherStatesRaise) {
    ExpectZoneFailure(ZoneState{4});
    ExpectZoneFailure(ZoneState{0x7FFFFFFFu});
    ExpectZoneFailure(ZoneState{0xFFFFFFFEu});
}

TEST(OffsetTable, ZoneFailureIsAnIdException) {
    EXPECT_THROW(LocalUtcOffsetFor(ZoneState{3}, Record(0)), rtl::EIdException);
    EXPECT_THROW(LocalUtcOffsetFor(ZoneState{3}, Record(0)), rtl::Exception);
}

void ExpectEncodeFailure(ZoneState state, const TimeZoneRecord& record) {
    try {
        LocalUtcOffsetFor(state, record);
        ADD_FAILURE() << "bias " << record.Bias << " did not raise";
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
}

// The limit applies to the sum, not to Bias alone: 1400 + 40 and -1400 - 40 both reach exactly
// 1440 minutes. Two INT32_MAX values added in 32 bits would wrap to -2, which would pass as a
// two-minute offset.
TEST(OffsetTable, ADayOrMoreRaisesConvertError) {
    ExpectEncodeFailure(ZoneState::Unknown, Record(1440));
    ExpectEncodeFailure(ZoneState::Unknown, Record(-1440));
    ExpectEncodeFailure(ZoneState::Unknown, Record(100000));
    // Reached through the extra bias too.
    ExpectEncodeFailure(ZoneState::Daylight, Record(1400, 11, 0, 3, 40));
    ExpectEncodeFailure(ZoneState::Standard, Record(-1400, 11, -40, 3, 0));
    // Extreme record values do not wrap around into range.
    ExpectEncodeFailure(ZoneState::Daylight, Record(INT32_MAX, 0, 0, 3, INT32_MAX));
    // INT32_MIN has no positive counterpart in 32 bits, so its sign can only be changed in a wider
    // type.
    ExpectEncodeFailure(ZoneState::Unknown, Record(INT32_MIN));
}

using fakes::FakeZone;

TEST(LocalUtcOffset, UsesTheInstalledSourceAfreshOnEveryCall) {
    // The fake is declared before the scope in these tests, so it is destroyed after the scope
    // that was given it.
    FakeZone zone;
    ScopedZoneSource scope(zone);
    zone.record = Record(300, 11, 0, 3, -60);
    zone.state = ZoneState::Standard;
    EXPECT_EQ(LocalUtcOffset(), -0.20833333333333334);
    zone.state = ZoneState::Daylight;  // daylight time starts between the calls
    EXPECT_EQ(LocalUtcOffset(), -0.16666666666666666);
    EXPECT_EQ(zone.queries, 2);
}

TEST(LocalUtcOffset, PassesTheFailuresOnUnchanged) {
    FakeZone zone;
    ScopedZoneSource scope(zone);
    zone.state = ZoneState::Invalid;
    EXPECT_THROW(LocalUtcOffset(), EIdFailedToRetreiveTimeZoneInfo);
    zone.state = ZoneState::Unknown;
    zone.record = Record(1440);
    EXPECT_THROW(LocalUtcOffset(), rtl::EConvertError);
}

// The query counts show that the outer source is not consulted while the inner one is installed,
// and that leaving the block brings the outer one back.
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
    EXPECT_EQ(inner.queries, 1);
    EXPECT_EQ(outer.queries, 1);
}

// 345/1440 has no exact binary form, yet negation only flips the sign bit, so adding the offset
// and subtracting its negative round to the same double.
TEST(LocalUtcOffset, NegationIsExact) {
    const double offset = LocalUtcOffsetFor(ZoneState::Unknown, Record(-345));
    const double server = 41372.5;
    EXPECT_EQ(server + offset, server - (-offset));
}

}  // namespace
