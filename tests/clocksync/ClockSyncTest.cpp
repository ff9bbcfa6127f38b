// The sync layer against a recording clock back end: the exact instant or step each answer
// asks for, what is never asked of the clock, and how each outcome of the back end reads.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "clocksync/ClockSync.h"
#include "sntp/SntpClient.h"
#include "sources/Measurement.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedTimeServer.h"
#include "timeclient/IdTime.h"

namespace {

using clocksync::Change;
using clocksync::Outcome;

// Seconds since 1900-01-01 UTC, as the Time Protocol counts them. Less the 2208988800 seconds up
// to 1970 this is 1365379200, the Unix time below.
constexpr std::uint32_t kKnownCount = 3574368000u;                 // 2013-04-08 00:00 UTC
constexpr std::int64_t kKnownUnixMicroseconds = 1365379200000000;  // the same instant

// Installs a fake zone and a recording clock for each test, so that Apply reaches neither the
// system's zone nor its clock. Members are destroyed in reverse order, so each fake must be
// declared before the scope that refers to it.
class ClockSync : public ::testing::Test {
protected:
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
};

// The third argument is the day on which count 0 falls, in days from 1899-12-30, so 2.0 is
// 1900-01-01. The second is half the delay in milliseconds: 1200 adds 1 s and its other 200 ms are
// dropped.
TEST_F(ClockSync, ACountSetsItsInstantAndItsLocalTime) {
    // A read of 2.4 s adds its whole second of half the delay.
    const Change change = clocksync::ChangeFromCount(kKnownCount, 1200, 2.0, "127.0.0.1:37");
    ASSERT_EQ(change.kind, Change::Kind::SetTo);
    EXPECT_EQ(change.target.utcMicroseconds, kKnownUnixMicroseconds + 1'000'000);
    EXPECT_EQ(change.target.server, "127.0.0.1:37");
    EXPECT_EQ(clocksync::Apply(change), Outcome::Set);
    ASSERT_EQ(clock.targets.size(), 1u);
    EXPECT_EQ(clock.targets[0].utcMicroseconds, kKnownUnixMicroseconds + 1'000'000);
    EXPECT_EQ(clock.set[0].year, 2013);
    // The instant is midnight UTC, so hour 8 can only come from the installed zone.
    EXPECT_EQ(clock.set[0].hour, 8);  // 8 h east
    EXPECT_EQ(clock.set[0].second, 1);
    // A count gives an absolute instant, so it must not reach the clock as a step.
    EXPECT_TRUE(clock.steps.empty());
}

// A count of 0 is treated as no answer rather than as the start of 1900.
TEST_F(ClockSync, ACountOfZeroAsksNothingNotEvenTheZone) {
    const Change change = clocksync::ChangeFromCount(0, 100, 2.0, "127.0.0.1:37");
    EXPECT_EQ(change.kind, Change::Kind::None);
    EXPECT_EQ(clocksync::Apply(change), Outcome::NotAttempted);
    EXPECT_TRUE(clock.Untouched());
    EXPECT_EQ(zone.queries, 0);
}

// This change has the same kind as the one for a zero count, yet Apply reports Refused instead of
// NotAttempted. The kind alone therefore does not settle the outcome when the clock is not asked.
TEST_F(ClockSync, AnInstantBeyondAnyCalendarIsRefusedUnasked) {
    const Change change = clocksync::ChangeFromCount(kKnownCount, 0, 2958466.0, "h:37");  // count 0 in year 10000
    EXPECT_EQ(change.kind, Change::Kind::None);
    EXPECT_EQ(clocksync::Apply(change), Outcome::Refused);
    EXPECT_TRUE(clock.Untouched());
}

struct StepCase {
    std::int64_t offsetNs;
    std::int64_t stepMicroseconds;  // to the nearest, halves away from zero
};

// GoogleTest finds this by argument-dependent lookup and prints the offset for a failing case
// instead of the struct's raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.offsetNs << " ns"; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from ClockSync.
class SntpStep : public ClockSync, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SntpStep, IsTheOffsetToTheMicrosecond) {
    const StepCase c = GetParam();
    sources::Measurement m;
    // An SNTP reading in the measurement is what makes the change a step; the next test leaves it
    // out and gets no change.
    m.ntp.emplace();
    m.ntp->result.offsetNs = c.offsetNs;
    m.ntp->result.server = "[::1]:123";
    const Change change = clocksync::ChangeFrom(m);
    ASSERT_EQ(change.kind, Change::Kind::StepBy);
    EXPECT_EQ(change.stepMicroseconds, c.stepMicroseconds);
    EXPECT_EQ(clocksync::Apply(change), Outcome::Set);
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0], c.stepMicroseconds);
    EXPECT_EQ(clock.stepServers[0], "[::1]:123");
    EXPECT_TRUE(clock.targets.empty());
}

// The cases cover rounding on both sides of a half, both signs, and an hour, whose 3'600'000'000
// microseconds do not fit a signed 32-bit integer. 499 ns rounds to 0 and is still a step: the
// clock is asked once, with 0.
INSTANTIATE_TEST_SUITE_P(Offsets, SntpStep,
                         ::testing::Values(StepCase{1'234'567'890, 1'234'568}, StepCase{-1'500'000'000, -1'500'000},
                                           StepCase{500, 1}, StepCase{-500, -1}, StepCase{499, 0},
                                           StepCase{3'600'000'000'000, 3'600'000'000}));

// Only a failure is filled in. It reads as NotAttempted, which keeps a failed query apart from a
// clock that refused.
TEST_F(ClockSync, AMeasurementWithoutAnAnswerAsksNothing) {
    sources::Measurement failed;
    failed.failure.className = "EIdReadTimeout";
    const Change change = clocksync::ChangeFrom(failed);
    EXPECT_EQ(change.kind, Change::Kind::None);
    EXPECT_EQ(clocksync::Apply(change), Outcome::NotAttempted);
    EXPECT_TRUE(clock.Untouched());
}

// rightGranted and timeTaken are the two answers the fake clock gives; outcome is what the sync
// layer must make of them.
struct OutcomeCase {
    const char* name;
    bool rightGranted;
    bool timeTaken;
    Outcome outcome;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class BackEndOutcome : public ClockSync, public ::testing::WithParamInterface<OutcomeCase> {};

// Each way the back end answers, for a set and for a step alike.
TEST_P(BackEndOutcome, ReadsAsTheSyncOutcome) {
    const OutcomeCase c = GetParam();
    // Without the right the outcome is NoRight even though the clock would have accepted the time,
    // as the NoRight case shows.
    clock.enableAllowed = c.rightGranted;
    clock.setAccepted = c.timeTaken;
    EXPECT_EQ(clocksync::Apply(clocksync::ChangeFromCount(kKnownCount, 0, 2.0, "h:37")), c.outcome);
    // The 5 ms offset makes this a step, so the same back-end answers are read on both paths
    // within one test.
    sntp::SntpResult r;
    r.offsetNs = 5'000'000;
    EXPECT_EQ(clocksync::Apply(clocksync::ChangeFromSntp(r)), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, BackEndOutcome,
                         ::testing::Values(OutcomeCase{"Set", true, true, Outcome::Set},
                                           OutcomeCase{"Refused", true, false, Outcome::Refused},
                                           OutcomeCase{"NoRight", false, true, Outcome::NoRight}),
                         [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.name); });

// Takes the mapping by itself, which needs no fixture. It also reaches AutomaticSyncOn, which the
// cases above do not produce.
TEST(SyncOutcome, EveryClockOutcomeHasItsOwn) {
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::NotAttempted), Outcome::NotAttempted);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::Set), Outcome::Set);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::NoRight), Outcome::NoRight);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::AutomaticSyncOn), Outcome::AutomaticSyncOn);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::Refused), Outcome::Refused);
}

// TIdTime's own SyncTime goes through the same path: one query, its instant, its outcome.
TEST_F(ClockSync, SyncTimeOfTheClientSetsTheCountsInstant) {
    // The client makes a real connection over loopback to this server, while the fixture's fakes
    // still stand in for the zone and the clock.
    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(kKnownCount)};
    timeclient::TIdTime time;
    time.SetHost("127.0.0.1");
    time.SetPort(server.Port());
    EXPECT_TRUE(time.SyncTime());
    EXPECT_EQ(time.LastSyncOutcome(), Outcome::Set);
    // Exactly one target shows that the client asked the clock once.
    ASSERT_EQ(clock.targets.size(), 1u);
    // Compared in whole seconds, which leaves any smaller part open. Half the delay adds nothing
    // while it stays under 1 s, so this expects the exchange to take less than 2 s.
    EXPECT_EQ(clock.targets[0].utcMicroseconds / 1'000'000, kKnownUnixMicroseconds / 1'000'000);
    // The port differs from the usual 37, so the text must come from the client's own settings.
    EXPECT_EQ(clock.targets[0].server, "127.0.0.1:" + std::to_string(server.Port()));
}

}  // namespace
