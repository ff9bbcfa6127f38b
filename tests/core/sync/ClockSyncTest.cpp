// The sync layer against a recording clock back end and fixed clocks: the exact instant or
// step each answer asks for, the bound and the build-day floor, the choice among several
// servers, and what is never asked of the clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "core/sync/ClockSync.h"
#include "core/sync/Selection.h"
#include "core/sync/SetterOutcome.h"
#include "core/sync/Votes.h"
#include "core/base/rtl/Clocks.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/measure/Measurement.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

namespace {

using clocksync::Change;
using clocksync::Outcome;

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kNtpToUnix = 2'208'988'800;
// 2027-06-01 00:00:00 UTC: after the build day, so that the floor does not interfere.
constexpr std::int64_t kNowUnix = 1'811'808'000;
constexpr std::uint32_t kNowCount = static_cast<std::uint32_t>(kNowUnix + kNtpToUnix);

class FixedClocks : public rtl::ClockSource {
public:
    std::int64_t RealTimeNs() override { return now; }
    std::int64_t MonotonicNs() override { return monotonic; }
    bool SharesSystemStamps() const override { return false; }
    std::int64_t now = kNowUnix * kNs;
    std::int64_t monotonic = 0;
};

sources::Measurement Sntp(const std::string& host, std::int64_t offsetNs, std::int64_t delayNs = 20 * kMs) {
    sources::Measurement m;
    m.host = host;
    m.port = 123;
    m.protocol = sources::ServerProtocol::Sntp;
    m.peer = host + ":123";
    m.ntp.emplace();
    m.ntp->result.offsetNs = offsetNs;
    m.ntp->result.delayNs = delayNs;
    m.ntp->result.precisionLog2 = -20;
    m.ntp->result.server = host + ":123";
    m.ntp->result.localReceiveUnixNs = kNowUnix * kNs;
    return m;
}

// An NTS answer: the key exchange asked on host:4460, the NTP server answering at peer.
sources::Measurement Nts(const std::string& host, std::int64_t offsetNs, const std::string& peer = "") {
    sources::Measurement m = Sntp(host, offsetNs);
    m.port = 4460;
    m.protocol = sources::ServerProtocol::Nts;
    m.peer = peer.empty() ? "ntp." + host + ":123" : peer;
    m.ntp->result.server = m.peer;
    m.ntp->authenticated = true;
    return m;
}

// The same, named otherwise: another spelling of a server whose address and port are peer.
sources::Measurement Named(sources::Measurement m, const std::string& host, const std::string& peer) {
    m.host = host;
    m.peer = peer;
    return m;
}

// A Time Protocol answer read at kNowUnix + receivedAfterNs, the exchange taking exchangeNs.
sources::Measurement Count(const std::string& host, std::uint32_t count, std::int64_t receivedAfterNs = 0,
                           std::int64_t exchangeNs = 10 * kMs) {
    sources::Measurement m;
    m.host = host;
    m.port = 37;
    m.answer.emplace();
    m.answer->host = host;
    m.answer->port = 37;
    m.answer->count = count;
    m.answer->receivedUnixNs = kNowUnix * kNs + receivedAfterNs;
    m.answer->exchangeNs = exchangeNs;
    return m;
}

sources::Measurement Failed(const std::string& host, sources::ServerProtocol protocol = sources::ServerProtocol::Sntp) {
    sources::Measurement m;
    m.host = host;
    m.port = 123;
    m.protocol = protocol;
    m.failure.className = "EIdReadTimeout";
    return m;
}

class ClockSync : public ::testing::Test {
protected:
    clocksync::Policy Unbounded() const {
        clocksync::Policy p;
        p.maxStepSeconds = 0;
        return p;
    }

    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    FixedClocks clocks;
    rtl::ScopedClockSource clocksInstalled{clocks};
};

// ---- one server ---------------------------------------------------------------------

TEST_F(ClockSync, ACountSetsItsInstantAndItsLocalTime) {
    // A read of 2.4 s adds its whole second of half the delay; the clock is set to the middle
    // of the second the count names.
    const Change change = clocksync::ChangeFromCount(kNowCount + 30, 1200, 2.0, "127.0.0.1:37", kNowUnix * kNs);
    ASSERT_EQ(change.kind, Change::Kind::SetTo);
    EXPECT_EQ(change.target.utcMicroseconds, (kNowUnix + 31) * 1'000'000 + 500'000);
    EXPECT_EQ(change.target.server, "127.0.0.1:37");
    EXPECT_EQ(clocksync::Apply(change), Outcome::Set);
    ASSERT_EQ(clock.targets.size(), 1u);
    EXPECT_EQ(clock.set[0].year, 2027);
    EXPECT_EQ(clock.set[0].month, 6);
    EXPECT_EQ(clock.set[0].hour, 8);  // 8 h east
    EXPECT_EQ(clock.set[0].second, 31);
    EXPECT_EQ(clock.set[0].millisecond, 500);
    EXPECT_TRUE(clock.steps.empty());
}

// After 2036-02-07 a correct server's count starts again from 0: read in the era nearest
// our clock, it still names its instant.
TEST_F(ClockSync, ACountAfterTheWrapOf2036IsReadInTheEraNearOurClock) {
    constexpr std::int64_t kMarch2036 = 2'088'374'400;  // 2036-03-06 00:00:00 UTC
    const auto count = static_cast<std::uint32_t>(kMarch2036 + kNtpToUnix - 4'294'967'296LL);
    const Change change = clocksync::ChangeFromCount(count, 0, 2.0, "h:37", (kMarch2036 - 100) * kNs);
    ASSERT_EQ(change.kind, Change::Kind::SetTo);
    EXPECT_EQ(change.target.utcMicroseconds, kMarch2036 * 1'000'000 + 500'000);
    const rtl::DateTimeFields local = rtl::DecodeDateTime(change.target.local);
    EXPECT_EQ(local.year, 2036);
    EXPECT_EQ(local.month, 3);
    EXPECT_EQ(local.day, 6);
    EXPECT_EQ(local.hour, 8);
    // The same count with our clock in 1950 reads as 1900: the era is the one nearest our
    // clock, not the newest.
    const Change old = clocksync::ChangeFromCount(count, 0, 2.0, "h:37", -631'152'000LL * kNs);
    EXPECT_EQ(old.target.utcMicroseconds, (kMarch2036 - 4'294'967'296LL) * 1'000'000 + 500'000);
}

// The count names its second cut to the start: one server sets the clock to the second's
// middle, where several servers' combined offset puts it too.
TEST_F(ClockSync, OneTimeProtocolServerSetsTheMiddleOfItsSecondAsSeveralDo) {
    const sources::Measurement answer = Count("h", kNowCount + 5, 0, 0);
    const clocksync::SyncResult one = clocksync::Sync({answer}, clocksync::Policy{});
    ASSERT_EQ(one.outcome, Outcome::Set);
    EXPECT_EQ(one.plan.change.kind, Change::Kind::SetTo);
    EXPECT_EQ(one.plan.stepNs, 5 * kNs + kNs / 2);
    ASSERT_EQ(clock.targets.size(), 1u);
    EXPECT_EQ(clock.targets[0].utcMicroseconds, (kNowUnix + 5) * 1'000'000 + 500'000);
    EXPECT_EQ(clock.set[0].second, 5);
    EXPECT_EQ(clock.set[0].millisecond, 500);

    const clocksync::SyncResult three = clocksync::Sync(
        {Count("a", kNowCount + 5, 0, 0), Count("b", kNowCount + 5, 0, 0), Count("c", kNowCount + 5, 0, 0)},
        clocksync::Policy{});
    ASSERT_EQ(three.outcome, Outcome::Set);
    EXPECT_EQ(three.plan.stepNs, one.plan.stepNs);
}

TEST_F(ClockSync, ACountOfZeroAsksNothingNotEvenTheZone) {
    const clocksync::SyncResult r = clocksync::Sync({Count("h", 0)}, Unbounded());
    EXPECT_EQ(r.outcome, Outcome::NotAttempted);
    EXPECT_TRUE(clock.Untouched());
    EXPECT_EQ(zone.queries, 0);
}

// A base date far away: the count still reads in the era nearest our clock, 2^32 s apart,
// so the instant lies within 68 years of now and the bound judges it.
TEST_F(ClockSync, ACountFromAFarBaseDateReadsInTheNearestEra) {
    const Change change = clocksync::ChangeFromCount(kNowCount, 0, 2958000.0, "h:37", kNowUnix * kNs);
    ASSERT_EQ(change.kind, Change::Kind::SetTo);
    const std::int64_t seconds = change.target.utcMicroseconds / 1'000'000;
    EXPECT_LE(std::llabs(seconds - kNowUnix), std::int64_t{1} << 31);
    EXPECT_EQ(clocksync::Sync({Count("h", kNowCount)}, clocksync::Policy{}).outcome, Outcome::Set);
}

struct StepCase {
    std::int64_t offsetNs;
    std::int64_t stepMicroseconds;  // to the nearest, halves away from zero
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.offsetNs << " ns"; }

class SntpStep : public ClockSync, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SntpStep, IsTheOffsetToTheMicrosecond) {
    const StepCase c = GetParam();
    const clocksync::SyncResult r = clocksync::Sync({Sntp("::1", c.offsetNs)}, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_EQ(r.plan.change.kind, Change::Kind::StepBy);
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0], c.stepMicroseconds);
    EXPECT_EQ(clock.stepServers[0], "::1:123");
    EXPECT_TRUE(clock.targets.empty());
}

INSTANTIATE_TEST_SUITE_P(Offsets, SntpStep,
                         ::testing::Values(StepCase{1'234'567'890, 1'234'568}, StepCase{-1'500'000'000, -1'500'000},
                                           StepCase{500, 1}, StepCase{-500, -1}, StepCase{499, 0},
                                           StepCase{999'999'999'499, 999'999'999}));

TEST_F(ClockSync, AMeasurementWithoutAnAnswerAsksNothing) {
    const clocksync::SyncResult r = clocksync::Sync({Failed("h")}, clocksync::Policy{});
    EXPECT_EQ(r.outcome, Outcome::NoAnswer);
    EXPECT_TRUE(clock.Untouched());
}

// ---- the bound and the floor --------------------------------------------------------

struct HostileCase {
    const char* name;
    sources::Measurement answer;
    std::int64_t maxStepSeconds;
    Outcome outcome;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public ClockSync, public ::testing::WithParamInterface<HostileCase> {};

// Answers that would move the clock far: each refused with its reason and the clock never
// asked, or taken when the bound allows it.
TEST_P(Hostile, IsRefusedOrBounded) {
    const HostileCase& c = GetParam();
    clocksync::Policy policy;
    policy.maxStepSeconds = c.maxStepSeconds;
    const clocksync::SyncResult r = clocksync::Sync({c.answer}, policy);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == Outcome::Set) {
        EXPECT_FALSE(clock.Untouched());
    } else {
        EXPECT_TRUE(clock.Untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Hostile,
    ::testing::Values(
        // The largest count: 2036-02-07, about nine years ahead.
        HostileCase{"CountFFFFFFFF", Count("h", 0xFFFFFFFFu), 1000, Outcome::BeyondBound},
        HostileCase{"CountFFFFFFFFUnbounded", Count("h", 0xFFFFFFFFu), 0, Outcome::Set},
        // 1970-01-01T00:00:01Z: before the build day, whatever the bound.
        HostileCase{"Count1970", Count("h", 2208988801u), 1000, Outcome::BeforeBuildDay},
        HostileCase{"Count1970Unbounded", Count("h", 2208988801u), 0, Outcome::BeforeBuildDay},
        HostileCase{"SntpSixtyEightYears", Sntp("h", (std::int64_t{1} << 31) * kNs - 2 * kNs), 1000,
                    Outcome::BeyondBound},
        HostileCase{"SntpBackBeforeTheBuild", Sntp("h", -3'000'000'000LL * kNs / 10), 0, Outcome::BeforeBuildDay},
        HostileCase{"SntpJustWithinTheBound", Sntp("h", 999 * kNs), 1000, Outcome::Set},
        HostileCase{"SntpJustBeyondTheBound", Sntp("h", -1000 * kNs - kMs), 1000, Outcome::BeyondBound},
        HostileCase{"CountAnHourAhead", Count("h", kNowCount + 3600), 1000, Outcome::BeyondBound},
        HostileCase{"CountAnHourAheadWithABoundOfTwoHours", Count("h", kNowCount + 3600), 7200, Outcome::Set}),
    [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST_F(ClockSync, ThePlanSaysHowFarTheClockWouldMove) {
    const clocksync::SyncResult r = clocksync::Sync({Count("h", kNowCount + 3600)}, clocksync::Policy{});
    EXPECT_EQ(r.outcome, Outcome::BeyondBound);
    EXPECT_EQ(r.plan.stepNs, 3600 * kNs + kNs / 2);  // to the middle of the count's second
    EXPECT_EQ(r.plan.plannedAtNs, kNowUnix * kNs);
}

// What the clock reads after the change, against what was asked: here the fake back end
// took the step but the clock did not move, and the residual says so.
TEST_F(ClockSync, TheClockIsReadAfterTheChange) {
    const clocksync::SyncResult r = clocksync::Sync({Sntp("h", 2 * kNs)}, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_EQ(r.clockAfterUnixNs, kNowUnix * kNs);
    EXPECT_EQ(r.residualNs, -2 * kNs);
}

// ---- a step the user confirmed ------------------------------------------------------

struct ConfirmedCase {
    const char* name;
    std::int64_t maxStepSeconds;  // the bound the step was beyond (0: none)
    std::int64_t seenStepNs;      // the step the user saw and agreed to
    sources::Measurement again;   // the answer when the server is asked again
    Outcome outcome;
};

void PrintTo(const ConfirmedCase& c, std::ostream* os) { *os << c.name; }

class ConfirmedStep : public ClockSync, public ::testing::WithParamInterface<ConfirmedCase> {};

// After a yes the server is asked again; its step is taken only while it is the one the user
// saw: within a minute of it and on the same side.
TEST_P(ConfirmedStep, IsTakenOnlyWhileTheServerStillAsksIt) {
    const ConfirmedCase& c = GetParam();
    clocksync::Policy policy;
    policy.maxStepSeconds = c.maxStepSeconds;
    const clocksync::SyncResult r = clocksync::Sync({c.again}, clocksync::ConfirmedPolicy(policy, c.seenStepNs));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(clock.Untouched(), c.outcome != Outcome::Set);
}

constexpr std::int64_t kSeen = 1500 * kNs;

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmedStep,
    ::testing::Values(
        ConfirmedCase{"TheSameStep", 1000, kSeen, Sntp("h", kSeen), Outcome::Set},
        ConfirmedCase{"AMinuteFurther", 1000, kSeen, Sntp("h", kSeen + 60 * kNs), Outcome::Set},
        ConfirmedCase{"MoreThanAMinuteFurther", 1000, kSeen, Sntp("h", kSeen + 60 * kNs + kMs), Outcome::BeyondBound},
        ConfirmedCase{"AMinuteShorter", 1000, kSeen, Sntp("h", kSeen - 60 * kNs), Outcome::Set},
        ConfirmedCase{"MoreThanAMinuteShorter", 1000, kSeen, Sntp("h", kSeen - 60 * kNs - kMs), Outcome::BeyondBound},
        ConfirmedCase{"Reversed", 1000, kSeen, Sntp("h", -kSeen), Outcome::BeyondBound},
        ConfirmedCase{"BehindAndStillBehind", 1000, -kSeen, Sntp("h", -kSeen - 20 * kNs), Outcome::Set},
        ConfirmedCase{"BehindThenAhead", 1000, -kSeen, Sntp("h", kSeen), Outcome::BeyondBound},
        // Within a minute of the step seen, but the other way: the server's answer has turned.
        ConfirmedCase{"WithinAMinuteButReversed", 10, 25 * kNs, Sntp("h", -25 * kNs), Outcome::BeyondBound},
        ConfirmedCase{"SmallAndOnTheSameSide", 10, 25 * kNs, Sntp("h", 50 * kNs), Outcome::Set},
        // No bound to widen: the step seen still holds.
        ConfirmedCase{"UnboundedReversed", 0, kSeen, Sntp("h", -kSeen), Outcome::BeyondBound},
        // The Time Protocol's step runs to the middle of the count's second.
        ConfirmedCase{"CountTheSame", 1000, kSeen + kNs / 2, Count("h", kNowCount + 1500), Outcome::Set},
        ConfirmedCase{"CountTwentySecondsFurther", 1000, kSeen + kNs / 2, Count("h", kNowCount + 1520), Outcome::Set},
        ConfirmedCase{"CountReversed", 1000, kSeen + kNs / 2, Count("h", kNowCount - 1500), Outcome::BeyondBound},
        // Whatever the user agreed to, never a time before the build day.
        ConfirmedCase{"BeforeTheBuildDay", 1000, -3'000'000'000LL * kNs / 10, Sntp("h", -3'000'000'000LL * kNs / 10),
                      Outcome::BeforeBuildDay}),
    [](const ::testing::TestParamInfo<ConfirmedCase>& i) { return std::string(i.param.name); });

// ---- several servers ----------------------------------------------------------------

TEST_F(ClockSync, ALiarAmongHonestServersIsOutvoted) {
    const std::vector<sources::Measurement> ms{Sntp("a", 100 * kMs), Sntp("b", 3600 * kNs), Sntp("c", 104 * kMs)};
    const clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_EQ(r.plan.agreeing, 2u);
    EXPECT_TRUE(r.plan.votes[0].agrees);
    EXPECT_FALSE(r.plan.votes[1].agrees);
    EXPECT_TRUE(r.plan.votes[1].answered);
    EXPECT_TRUE(r.plan.votes[2].agrees);
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0], 102'000);  // the honest two's combined offset
    EXPECT_EQ(clock.stepServers[0], "a:123, c:123");
}

TEST_F(ClockSync, ASplitVoteSetsNothing) {
    const std::vector<sources::Measurement> ms{Sntp("a", 100 * kMs), Sntp("b", 900 * kMs)};
    const clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    EXPECT_EQ(r.outcome, Outcome::NoMajority);
    EXPECT_TRUE(clock.Untouched());
}

// A majority of the servers asked, not of those that answered.
TEST_F(ClockSync, OneAnswerOfThreeIsNoMajority) {
    const std::vector<sources::Measurement> ms{Sntp("a", 100 * kMs), Failed("b"), Failed("c")};
    EXPECT_EQ(clocksync::Sync(ms, clocksync::Policy{}).outcome, Outcome::NoMajority);
    EXPECT_TRUE(clock.Untouched());
    const std::vector<sources::Measurement> two{Sntp("a", 100 * kMs), Sntp("c", 101 * kMs), Failed("b")};
    EXPECT_EQ(clocksync::Sync(two, clocksync::Policy{}).outcome, Outcome::Set);
}

TEST_F(ClockSync, NoAnswerFromAnyServer) {
    EXPECT_EQ(clocksync::Sync({Failed("a"), Failed("b")}, clocksync::Policy{}).outcome, Outcome::NoAnswer);
    EXPECT_TRUE(clock.Untouched());
}

// Time Protocol servers agree within their whole seconds; an SNTP server among them counts
// with its narrower interval. The combined step is bounded like any other.
TEST_F(ClockSync, ProtocolsMixAndTheCombinedStepIsBounded) {
    // Both counts name the second now; the SNTP server measures +0.3 s.
    const std::vector<sources::Measurement> ms{Count("a", kNowCount), Count("b", kNowCount, 200 * kMs),
                                               Sntp("c", 300 * kMs)};
    const clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_EQ(r.plan.agreeing, 3u);
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(clock.steps[0]), 300'000.0, 5'000.0);  // the tight interval leads

    const std::vector<sources::Measurement> far{Sntp("a", 2000 * kNs), Sntp("b", 2000 * kNs + kMs)};
    EXPECT_EQ(clocksync::Sync(far, clocksync::Policy{}).outcome, Outcome::BeyondBound);
    EXPECT_EQ(clock.steps.size(), 1u);
}

// Honest servers a few milliseconds apart, each claiming a tight root dispersion, agree;
// one an hour off is left out, and the step is the honest pair's.
TEST_F(ClockSync, HonestServersMillisecondsApartAgreeAndTheLiarIsOut) {
    auto tight = [](const std::string& host, std::int64_t offsetNs) {
        sources::Measurement m = Sntp(host, offsetNs, 100'000);
        m.ntp->result.rootDispersionSeconds = 0.00024;
        return m;
    };
    const std::vector<sources::Measurement> ms{tight("a", 40'000), tight("b", 3'050'000), tight("c", 3600 * kNs)};
    const clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_TRUE(r.plan.votes[0].agrees);
    EXPECT_TRUE(r.plan.votes[1].agrees);
    EXPECT_TRUE(r.plan.votes[2].Falseticker());
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_GE(clock.steps[0], 40);
    EXPECT_LE(clock.steps[0], 3050);
}

// Two against two: equal groups that do not agree set nothing, and the plan says so.
TEST_F(ClockSync, EqualGroupsThatDisagreeSetNothing) {
    const std::vector<sources::Measurement> ms{Sntp("a", 0), Sntp("b", kMs), Sntp("c", 3600 * kNs),
                                               Sntp("d", 3600 * kNs + kMs)};
    const clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    EXPECT_EQ(r.outcome, Outcome::NoMajority);
    EXPECT_EQ(r.plan.groups, 2u);
    EXPECT_EQ(r.plan.groupSize, 2u);
    EXPECT_EQ(r.plan.agreeing, 0u);
    EXPECT_TRUE(clock.Untouched());
}

// An answer's interval grows at 15 ppm with its age when the plan is made.
TEST_F(ClockSync, AnOldAnswersIntervalIsWider) {
    sources::Measurement old = Sntp("a", 0);
    old.ntp->result.localReceiveUnixNs = (kNowUnix - 100) * kNs;
    const clocksync::Plan plan = clocksync::PlanSync({Sntp("b", 0), old}, clocksync::Policy{});
    EXPECT_EQ(plan.votes[1].errorNs - plan.votes[0].errorNs, 1'500'000);  // 15 ppm of 100 s
}

// ---- authenticated answers first ----------------------------------------------------

struct AuthCase {
    const char* name;
    std::vector<sources::Measurement> answers;
    bool requireAuth;
    Outcome outcome;
    std::vector<bool> agrees;           // each vote's
    std::vector<bool> unauthenticated;  // each vote's: left out unjudged
    std::int64_t stepUs;                // when set: the step, within 1 us
};

void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class Authenticated : public ClockSync, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(Authenticated, DecideWhereTheyWereAsked) {
    const AuthCase& c = GetParam();
    clocksync::Policy policy;
    policy.requireAuth = c.requireAuth;
    const clocksync::SyncResult r = clocksync::Sync(c.answers, policy);
    EXPECT_EQ(r.outcome, c.outcome);
    ASSERT_EQ(r.plan.votes.size(), c.agrees.size());
    for (std::size_t i = 0; i < c.agrees.size(); ++i) {
        EXPECT_EQ(r.plan.votes[i].agrees, c.agrees[i]) << "vote " << i;
        EXPECT_EQ(r.plan.votes[i].unauthenticated, c.unauthenticated[i]) << "vote " << i;
    }
    if (c.outcome == Outcome::Set) {
        ASSERT_EQ(clock.steps.size(), 1u);
        EXPECT_NEAR(static_cast<double>(clock.steps[0]), static_cast<double>(c.stepUs), 1.0);
    } else {
        EXPECT_TRUE(clock.Untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Authenticated,
    ::testing::Values(
        // Two forged unauthenticated answers do not outvote an authenticated one: they are
        // falsetickers, and the step is the NTS server's.
        AuthCase{"NtsAndTwoSntpLiars",
                 {Nts("n", 250'000), Sntp("a", 900 * kNs), Sntp("b", 900 * kNs)},
                 false,
                 Outcome::Set,
                 {true, false, false},
                 {false, false, false},
                 250},
        // An unauthenticated answer that meets the authenticated region joins; the step stays
        // within that region.
        AuthCase{"AnAgreeingSntpAnswerJoins",
                 {Sntp("a", 2 * kMs), Nts("n", 0), Sntp("b", 900 * kNs)},
                 false,
                 Outcome::Set,
                 {true, true, false},
                 {false, false, false},
                 1000},
        // The NTS server gave nothing: the unauthenticated answers alone set nothing.
        AuthCase{"NtsAskedButSilent",
                 {Failed("n", sources::ServerProtocol::Nts), Sntp("a", 0), Sntp("b", 0)},
                 false,
                 Outcome::NotAuthenticated,
                 {false, false, false},
                 {false, true, true},
                 0},
        // The authenticated servers' majority is counted among those asked with NTS.
        AuthCase{"OneOfTwoNtsServersIsNoMajority",
                 {Nts("n", 0), Failed("m", sources::ServerProtocol::Nts), Sntp("a", 0)},
                 false,
                 Outcome::NoMajority,
                 {true, false, false},
                 {false, false, true},
                 0},
        AuthCase{"RequiredAndOnlySntp",
                 {Sntp("a", 0), Sntp("b", 0)},
                 true,
                 Outcome::NotAuthenticated,
                 {false, false},
                 {true, true},
                 0},
        AuthCase{"RequiredAndOneSntpServer", {Sntp("a", 0)}, true, Outcome::NotAuthenticated, {false}, {true}, 0},
        AuthCase{"RequiredAndOneTimeProtocolServer",
                 {Count("a", kNowCount)},
                 true,
                 Outcome::NotAuthenticated,
                 {false},
                 {true},
                 0},
        // Required: even an agreeing unauthenticated answer is left out.
        AuthCase{"RequiredTakesTheNtsServerAlone",
                 {Nts("n", 250'000), Sntp("a", 2 * kMs)},
                 true,
                 Outcome::Set,
                 {true, false},
                 {false, true},
                 250},
        AuthCase{"RequiredAndOneNtsServer", {Nts("n", 250'000)}, true, Outcome::Set, {true}, {false}, 250}),
    [](const ::testing::TestParamInfo<AuthCase>& i) { return std::string(i.param.name); });

// ---- one vote per server ------------------------------------------------------------

// Three names of one liar, as many as the honest servers: it counts once, and the honest
// pair decide. Two names of one liar beside one honest server: no majority either way.
TEST_F(ClockSync, EachServerCountsOnceHoweverItIsNamed) {
    const sources::Measurement liar = Sntp("127.0.0.1", 900 * kNs);
    std::vector<sources::Measurement> ms{liar, Named(liar, "localhost", "127.0.0.1:123"),
                                         Named(liar, "LOCALHOST", "127.0.0.1:123"), Sntp("a", 0), Sntp("b", kMs)};
    clocksync::SyncResult r = clocksync::Sync(ms, clocksync::Policy{});
    ASSERT_EQ(r.outcome, Outcome::Set);
    EXPECT_EQ(r.plan.servers, 3u);
    EXPECT_EQ(r.plan.deciding, 3u);
    EXPECT_EQ(r.plan.agreeing, 2u);
    EXPECT_TRUE(r.plan.votes[0].Counted());
    EXPECT_EQ(r.plan.votes[1].sameAs, 0u);
    EXPECT_EQ(r.plan.votes[2].sameAs, 0u);
    EXPECT_TRUE(r.plan.votes[0].Falseticker());
    EXPECT_FALSE(r.plan.votes[1].Falseticker());  // not counted, so not judged
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(clock.steps[0]), 500.0, 1.0);

    ms = {liar, Named(liar, "localhost", "127.0.0.1:123"), Sntp("h", 0)};
    r = clocksync::Sync(ms, clocksync::Policy{});
    EXPECT_EQ(r.outcome, Outcome::NoMajority);
    EXPECT_EQ(r.plan.servers, 2u);
    EXPECT_EQ(clock.steps.size(), 1u);
}

// The authenticated answer of a server is the one kept, wherever it stands; a name that
// reached nothing counts for itself.
TEST_F(ClockSync, TheSameServerKeepsItsAuthenticatedAnswer) {
    std::vector<clocksync::Vote> votes(4);
    votes[0].peer = "192.0.2.1:123";
    votes[0].answered = true;
    votes[1].peer = "192.0.2.1:123";
    votes[1].answered = true;
    votes[1].authenticated = true;
    votes[2].peer = "";
    votes[3].peer = "";
    clocksync::MarkSameServers(votes);
    EXPECT_EQ(votes[0].sameAs, 1u);
    EXPECT_TRUE(votes[1].Counted());
    EXPECT_TRUE(votes[2].Counted());
    EXPECT_TRUE(votes[3].Counted());
    // Without an answer among them, the first name; with one, the first that answered.
    votes[0].authenticated = votes[1].authenticated = false;
    votes[0].answered = false;
    clocksync::MarkSameServers(votes);
    EXPECT_EQ(votes[0].sameAs, 1u);
    votes[1].answered = false;
    clocksync::MarkSameServers(votes);
    EXPECT_TRUE(votes[0].Counted());
    EXPECT_EQ(votes[1].sameAs, 0u);
}

// ---- the selection itself -----------------------------------------------------------

TEST(Selection, FindsTheLargestGroupThatSharesAPoint) {
    using clocksync::Sample;
    // Three agree around 10, one at 50, one at -40.
    const std::vector<Sample> samples{{10, 3}, {50, 2}, {12, 3}, {-40, 5}, {9, 2}};
    const clocksync::Selection s = clocksync::Select(samples);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.truechimers, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(s.falsetickers, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(s.lowNs, 9);
    EXPECT_EQ(s.highNs, 11);
    EXPECT_GE(s.offsetNs, 9);
    EXPECT_LE(s.offsetNs, 12);
}

TEST(Selection, IntervalsThatOnlyTouchAgree) {
    const clocksync::Selection s = clocksync::Select({{0, 5}, {10, 5}});
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.truechimers.size(), 2u);
    EXPECT_EQ(s.offsetNs, 5);
}

TEST(Selection, NoMajorityNoChoice) {
    const clocksync::Selection s = clocksync::Select({{0, 1}, {10, 1}, {20, 1}});
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.truechimers.empty());
    EXPECT_EQ(s.falsetickers.size(), 3u);
    EXPECT_FALSE(clocksync::Select({}).found);
}

TEST(SyncOutcome, EveryClockOutcomeHasItsOwn) {
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::NotAttempted), Outcome::NotAttempted);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::Set), Outcome::Set);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::NoRight), Outcome::NoRight);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::AutomaticSyncOn), Outcome::AutomaticSyncOn);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::Refused), Outcome::Refused);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::ServiceDidNotAnswer), Outcome::ServiceDidNotAnswer);
    EXPECT_EQ(clocksync::OutcomeOf(clocksvc::ClockOutcome::ServiceAnswerNotUnderstood),
              Outcome::ServiceAnswerNotUnderstood);
}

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
    clock.enableAllowed = c.rightGranted;
    clock.setAccepted = c.timeTaken;
    EXPECT_EQ(clocksync::Sync({Count("h", kNowCount + 5)}, clocksync::Policy{}).outcome, c.outcome);
    EXPECT_EQ(clocksync::Sync({Sntp("h", 5 * kMs)}, clocksync::Policy{}).outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, BackEndOutcome,
                         ::testing::Values(OutcomeCase{"Set", true, true, Outcome::Set},
                                           OutcomeCase{"Refused", true, false, Outcome::Refused},
                                           OutcomeCase{"NoRight", false, true, Outcome::NoRight}),
                         [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.name); });

// TIdTime's own SyncTime goes through the same path: one query, its instant, its outcome,
// under the current policy.
TEST_F(ClockSync, SyncTimeOfTheClientSetsTheCountsInstant) {
    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(kNowCount + 7)};
    timeclient::TIdTime time;
    time.SetHost("127.0.0.1");
    time.SetPort(server.Port());
    EXPECT_TRUE(time.SyncTime());
    EXPECT_EQ(time.LastSyncOutcome(), Outcome::Set);
    ASSERT_EQ(clock.targets.size(), 1u);
    EXPECT_EQ(clock.targets[0].utcMicroseconds, (kNowUnix + 7) * 1'000'000 + 500'000);
    EXPECT_EQ(clock.targets[0].server, "127.0.0.1:" + std::to_string(server.Port()));

    server.Push(timeserver::CountThenClose(kNowCount + 5000));
    EXPECT_FALSE(time.SyncTime());
    EXPECT_EQ(time.LastSyncOutcome(), Outcome::BeyondBound);
    {
        // The sync layer's current policy is SyncTime's.
        clocksync::Policy wider;
        wider.maxStepSeconds = 6000;
        clocksync::ScopedPolicy installed(wider);
        server.Push(timeserver::CountThenClose(kNowCount + 5000));
        EXPECT_TRUE(time.SyncTime());
        ASSERT_EQ(clock.targets.size(), 2u);
        EXPECT_EQ(clock.targets[1].utcMicroseconds, (kNowUnix + 5000) * 1'000'000 + 500'000);
    }

    // A test may install a policy for every sync that is given none.
    clocksync::Policy open;
    open.maxStepSeconds = 0;
    open.notBeforeUnixSeconds = 0;
    clocksync::ScopedPolicy installed(open);
    server.Push(timeserver::CountThenClose(3574368000u));  // 2013
    EXPECT_TRUE(time.SyncTime());
}

}  // namespace
