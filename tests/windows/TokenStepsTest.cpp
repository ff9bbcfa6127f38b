/*
 * Drives the clock-setting algorithm against a fake platform and checks the result, and which
 * steps were taken in which order. The fake answers each step from flags that a test sets, notes
 * the step in a list, and can throw from a chosen one. The tables cover failing and throwing steps
 * on NT and the shorter path on other platform ids; single tests cover the installed platform or
 * back end, clock steps and values outside the calendar. Two rules run through them: the first
 * clock call decides the result, and a token once opened is closed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/system/clock/ClockWindows.h"
#include "core/base/rtl/Exception.h"
#include "core/base/rtl/Now.h"

using namespace clocksvc;

namespace {

using Calls = std::vector<std::string>;

// Records every step the algorithm takes; each answer and each throw is set by the test.
class RecordingPlatform : public ClockPlatform {
public:
    // The defaults describe NT at major 6 with each step accepted, so a test sets just what it
    // changes.
    std::int32_t platformId = VER_PLATFORM_WIN32_NT;
    std::int32_t majorVersion = 6;
    bool openOk = true;
    bool lookupOk = true;
    bool enableOk = true;
    bool setOk = true;
    // Answers the clock calls after the first; setOk answers the first.
    bool secondSetOk = true;
    std::string throwIn;  // name of the step that throws, if any
    Calls calls;
    std::vector<SystemTime> times;

    // The version queries are not noted in calls, so the expected lists hold the steps alone.
    std::int32_t PlatformId() override { return platformId; }
    std::int32_t MajorVersion() override { return majorVersion; }
    bool OpenProcessToken() override { return Step("OpenProcessToken", openOk); }
    bool LookupSystemTimePrivilege() override { return Step("LookupSystemTimePrivilege", lookupOk); }
    bool EnableSystemTimePrivilege() override { return Step("EnableSystemTimePrivilege", enableOk); }
    bool SetLocalTime(const SystemTime& time) override {
        // Stored before the answer is chosen, so a size of 1 means this is the first clock call. A
        // call that throws leaves its time here too.
        times.push_back(time);
        return Step("SetLocalTime", times.size() == 1 ? setOk : secondSetOk);
    }
    void BroadcastTimeChange() override { Step("BroadcastTimeChange", true); }
    void RestorePrivilege() override { Step("RestorePrivilege", true); }
    void CloseToken() override { Step("CloseToken", true); }

private:
    bool Step(const char* name, bool result) {
        // Noted before the throw, so a step that fails by throwing still shows in calls. An empty
        // throwIn equals no step's name.
        calls.emplace_back(name);
        if (throwIn == name) throw std::runtime_error(std::string("fake failure in ") + name);
        return result;
    }
};

// 2013-04-08 12:30:45.123
constexpr double kValue = 41372.0 + (12 * 3600000.0 + 30 * 60000.0 + 45123.0) / 86400000.0;

// One row of answers and the outcome they must give; majorVersion is not part of it and stays at
// the fake's 6.
struct OutcomeCase {
    const char* name;
    std::int32_t platformId;
    bool openOk, lookupOk, enableOk, setOk;
    const char* throwIn;
    ClockOutcome expected;
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, TellsWhyTheClockWasOrWasNotSet) {
    const OutcomeCase& c = GetParam();
    RecordingPlatform p;
    p.platformId = c.platformId;
    p.openOk = c.openOk;
    p.lookupOk = c.lookupOk;
    p.enableOk = c.enableOk;
    p.setOk = c.setOk;
    p.throwIn = c.throwIn;
    // SetLocalClockWith gives the reason as a ClockOutcome, where SetLocalClockOn gives a bare
    // bool.
    EXPECT_EQ(SetLocalClockWith(p, kValue), c.expected);
}

// NoRight stands for a failure in one of the three steps before the clock call, Refused for a
// clock call that fails or throws. BroadcastThrowsAfterSet uses platform id 1 because NT at major
// 6 sends no broadcast, so the throw would not be reached there.
INSTANTIATE_TEST_SUITE_P(
    Table, Outcome,
    ::testing::Values(OutcomeCase{"Set", 2, true, true, true, true, "", ClockOutcome::Set},
                      OutcomeCase{"SetOnOtherPlatform", 1, true, true, true, true, "", ClockOutcome::Set},
                      OutcomeCase{"NoToken", 2, false, true, true, true, "", ClockOutcome::NoRight},
                      OutcomeCase{"NoLookup", 2, true, false, true, true, "", ClockOutcome::NoRight},
                      OutcomeCase{"NotEnabled", 2, true, true, false, true, "", ClockOutcome::NoRight},
                      OutcomeCase{"Refused", 2, true, true, true, false, "", ClockOutcome::Refused},
                      OutcomeCase{"RefusedOnOtherPlatform", 0, true, true, true, false, "", ClockOutcome::Refused},
                      OutcomeCase{"ClockCallThrows", 2, true, true, true, true, "SetLocalTime", ClockOutcome::Refused},
                      OutcomeCase{"BroadcastThrowsAfterSet", 1, true, true, true, true, "BroadcastTimeChange",
                                  ClockOutcome::Set}),
    [](const auto& info) { return std::string(info.param.name); });

// One answer or one throw of the platform per row: the result, and every step taken in order.
struct StepsCase {
    // Designated initialisers must follow the order of these fields, so moving one breaks the
    // table below. A field left out keeps its default, which is that of an accepted run on NT at
    // major 6.
    const char* name;
    std::int32_t majorVersion = 6;
    bool openOk = true;
    bool lookupOk = true;
    bool enableOk = true;
    bool setOk = true;
    bool secondSetOk = true;
    const char* throwIn = "";
    bool expected = true;
    Calls calls;
};

// An accepted clock call is made a second time. The right goes back before the token is closed,
// because restoring it needs the open token.
const Calls kAcceptedSteps{"OpenProcessToken",
                           "LookupSystemTimePrivilege",
                           "EnableSystemTimePrivilege",
                           "SetLocalTime",
                           "SetLocalTime",
                           "RestorePrivilege",
                           "CloseToken"};
// A first clock call that is refused or throws is not repeated, but the restore and the close
// still follow.
const Calls kRefusedSteps{"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege",
                          "SetLocalTime",     "RestorePrivilege",          "CloseToken"};

class Steps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(Steps, ResultAndEveryStepInOrder) {
    const StepsCase& c = GetParam();
    RecordingPlatform p;
    p.majorVersion = c.majorVersion;
    p.openOk = c.openOk;
    p.lookupOk = c.lookupOk;
    p.enableOk = c.enableOk;
    p.setOk = c.setOk;
    p.secondSetOk = c.secondSetOk;
    p.throwIn = c.throwIn;
    EXPECT_EQ(SetLocalClockOn(p, kValue), c.expected);
    // The whole list is compared, so an extra, missing or swapped step fails the row.
    EXPECT_EQ(p.calls, c.calls);
    // Whatever happened after the token was opened, it is closed last.
    if (p.calls.size() > 1) {
        // A list of one holds just the failed open, which left no token to close.
        EXPECT_EQ(p.calls.back(), "CloseToken");
    }
}

// Enabling that returns false goes straight to the close, while enabling that throws restores
// first, so the two must stay separate paths. Once the first clock call has succeeded, the result
// stays true even if the second call fails or if the broadcast, the restore or the close throws.
// The broadcast is expected at major 4, not at 5 or 6, and not after a refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, Steps,
    ::testing::Values(
        StepsCase{.name = "TokenCannotBeOpened", .openOk = false, .expected = false, .calls = {"OpenProcessToken"}},
        StepsCase{.name = "LookupFails",
                  .lookupOk = false,
                  .expected = false,
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "CloseToken"}},
        StepsCase{
            .name = "EnablingFails",
            .enableOk = false,
            .expected = false,
            .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege", "CloseToken"}},
        StepsCase{.name = "ClockCallRefused", .setOk = false, .expected = false, .calls = kRefusedSteps},
        StepsCase{.name = "ClockCallRefusedOnMajorFourStillSendsNoBroadcast",
                  .majorVersion = 4,
                  .setOk = false,
                  .expected = false,
                  .calls = kRefusedSteps},
        StepsCase{.name = "NtMajorSixAccepted", .calls = kAcceptedSteps},
        StepsCase{.name = "NtMajorFiveSendsNoBroadcast", .majorVersion = 5, .calls = kAcceptedSteps},
        StepsCase{.name = "NtMajorFourBroadcasts",
                  .majorVersion = 4,
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege",
                            "SetLocalTime", "SetLocalTime", "BroadcastTimeChange", "RestorePrivilege", "CloseToken"}},
        StepsCase{.name = "SecondClockCallDoesNotChangeTheResult", .secondSetOk = false, .calls = kAcceptedSteps},
        StepsCase{.name = "ThrowingClockCallRestoresAndCloses",
                  .throwIn = "SetLocalTime",
                  .expected = false,
                  .calls = kRefusedSteps},
        StepsCase{.name = "ThrowingLookupClosesTheToken",
                  .throwIn = "LookupSystemTimePrivilege",
                  .expected = false,
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "CloseToken"}},
        // A throw half way through enabling may have changed the right already.
        StepsCase{.name = "ThrowingEnableRestoresAndCloses",
                  .throwIn = "EnableSystemTimePrivilege",
                  .expected = false,
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege",
                            "RestorePrivilege", "CloseToken"}},
        StepsCase{.name = "ThrowingOpenReturnsFalse",
                  .throwIn = "OpenProcessToken",
                  .expected = false,
                  .calls = {"OpenProcessToken"}},
        StepsCase{.name = "ThrowingBroadcastKeepsTheResult",
                  .majorVersion = 4,
                  .throwIn = "BroadcastTimeChange",
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege",
                            "SetLocalTime", "SetLocalTime", "BroadcastTimeChange", "RestorePrivilege", "CloseToken"}},
        StepsCase{.name = "ThrowingRestoreStillClosesTheToken", .throwIn = "RestorePrivilege", .calls = kAcceptedSteps},
        StepsCase{.name = "ThrowingCloseIsIgnored", .throwIn = "CloseToken", .calls = kAcceptedSteps},
        StepsCase{.name = "ThrowingCloseAfterFailedLookupIsIgnored",
                  .lookupOk = false,
                  .throwIn = "CloseToken",
                  .expected = false,
                  .calls = {"OpenProcessToken", "LookupSystemTimePrivilege", "CloseToken"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both clock calls get the same fields, those of the value.
TEST(SetLocalClock, NtMajorSixHandsTheSameFieldsTwice) {
    RecordingPlatform p;
    EXPECT_TRUE(SetLocalClockOn(p, kValue));
    // Fatal, because the lines below index both records.
    ASSERT_EQ(p.times.size(), 2u);
    // SystemTime is eight 16-bit fields in 16 bytes, with no padding, so comparing bytes compares
    // the fields.
    EXPECT_EQ(0, std::memcmp(&p.times[0], &p.times[1], sizeof(SystemTime)));
    EXPECT_EQ(p.times[0].wYear, 2013);
    EXPECT_EQ(p.times[0].wMilliseconds, 123);
}

// The parameter is a platform id other than NT's.
class OtherPlatform : public ::testing::TestWithParam<std::int32_t> {};

// No token steps are expected off NT. The same major version 4 on NT gives eight steps with two
// clock calls, so the difference here comes from the platform id alone.
TEST_P(OtherPlatform, AcceptedMeansOneClockCallAndABroadcast) {
    RecordingPlatform p;
    p.platformId = GetParam();
    p.majorVersion = 4;
    EXPECT_TRUE(SetLocalClockOn(p, kValue));
    EXPECT_EQ(p.calls, (Calls{"SetLocalTime", "BroadcastTimeChange"}));
}

// A refusal also holds back the broadcast that an accepted call sends.
TEST_P(OtherPlatform, RefusedMeansOneClockCallAndNothingElse) {
    RecordingPlatform p;
    p.platformId = GetParam();
    p.setOk = false;
    EXPECT_FALSE(SetLocalClockOn(p, kValue));
    EXPECT_EQ(p.calls, (Calls{"SetLocalTime"}));
}

// 1: the 9x family; 0: the version query failed; 3: anything else.
INSTANTIATE_TEST_SUITE_P(Ids, OtherPlatform, ::testing::Values(1, 0, 3, -1));

// A platform whose version queries throw: nothing is opened, the result is false.
class ThrowingVersion : public RecordingPlatform {
public:
    std::int32_t PlatformId() override { throw std::runtime_error("no version"); }
};

// The throw comes before the first step, so there is no token to close and the list stays empty.
TEST(SetLocalClock, ThrowingVersionQueryReturnsFalse) {
    ThrowingVersion p;
    EXPECT_FALSE(SetLocalClockOn(p, kValue));
    EXPECT_TRUE(p.calls.empty());
}

// Installed platforms nest: the inner one takes the calls until its block ends, then the outer one
// is in force again. Both fakes are declared before their scopes and so outlive them.
TEST(SetLocalClock, UsesTheInstalledPlatform) {
    RecordingPlatform outer;
    outer.setOk = false;
    RecordingPlatform inner;
    ClockTarget target;
    target.local = kValue;
    ScopedClockPlatform a(outer);
    {
        ScopedClockPlatform b(inner);
        EXPECT_EQ(SetLocalClock(target), ClockOutcome::Set);
    }
    EXPECT_EQ(SetLocalClock(target), ClockOutcome::Refused);
    // Seven steps are the accepted run with its two clock calls; six are the refused run with one.
    EXPECT_EQ(inner.calls.size(), 7u);
    EXPECT_EQ(outer.calls.size(), 6u);
}

// Where the clock is set from local calendar fields, a step is the local time now plus the
// delta, through the same token steps.
TEST(SetLocalClock, AStepSetsTheLocalTimeNowPlusTheDelta) {
    RecordingPlatform p;
    ScopedClockPlatform installed(p);
    // The moment the step itself reads is not known, so the time is taken on both sides of the
    // call, and the time set must lie between the two readings, each with the delta added.
    const double before = rtl::Now();
    // The delta is in microseconds: 86,400,000,000 for the day and 1,500,000 for the second and a
    // half.
    EXPECT_EQ(StepClock(86'400'000'000LL + 1'500'000, "127.0.0.1:37"), ClockOutcome::Set);  // a day and 1.5 s
    const double after = rtl::Now();
    ASSERT_EQ(p.times.size(), 2u);
    const SystemTime& t = p.times[0];
    const double set =
        rtl::EncodeDate(t.wYear, t.wMonth, t.wDay) + rtl::EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    const double delta = 1.0 + 1.5 / 86400.0;
    // The fields hold whole milliseconds, so rounding can move the time set by up to half a
    // millisecond either way; 0.5 / 86400000 is that half in days.
    EXPECT_GE(set, before + delta - 0.5 / 86400000.0);
    EXPECT_LE(set, after + delta + 0.5 / 86400000.0);
    RecordingPlatform refusing;
    refusing.setOk = false;
    // Takes over from p for the rest of the test, so the step of one millisecond back meets a
    // refusal.
    ScopedClockPlatform inner(refusing);
    EXPECT_EQ(StepClock(-1000, "h"), ClockOutcome::Refused);
}

// A back end that throws has set nothing: the call says Refused and raises nothing.
TEST(SetLocalClock, ThrowingBackEndIsARefusal) {
    // Stands in for the whole back end, not just the platform, so both throws come from directly
    // below SetLocalClock and StepClock.
    struct Throwing : ClockBackEnd {
        ClockOutcome SetClock(const ClockTarget&) override { throw std::runtime_error("set"); }
        ClockOutcome StepClock(std::int64_t, const std::string&) override { throw std::runtime_error("step"); }
    } throwing;
    ScopedClockBackEnd installed(throwing);
    EXPECT_EQ(SetLocalClock(ClockTarget{}), ClockOutcome::Refused);
    EXPECT_EQ(StepClock(1000, "h"), ClockOutcome::Refused);
}

}  // namespace

namespace {

// Values the caller never passes: no exception, no clock call, the right put back.
TEST(SetLocalClock, ValuesOutsideTheCalendarAreRefused) {
    // The first two lie one day outside the calendar on either side: -693593 is 0001-01-01 and
    // 2958465 is 9999-12-31. The huge values fit no integer day count, and NaN fails every ordered
    // comparison, so a range check has to be written to reject it.
    for (double value : {-693594.0, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        RecordingPlatform p;
        // Starts as true, so a call that throws and assigns nothing fails the check below as well.
        bool result = true;
        EXPECT_NO_THROW(result = SetLocalClockOn(p, value)) << value;
        EXPECT_FALSE(result) << value;
        // The right is already enabled when the value turns out to be unusable, so the restore and
        // the close must still run.
        EXPECT_EQ(p.calls, (Calls{"OpenProcessToken", "LookupSystemTimePrivilege", "EnableSystemTimePrivilege",
                                  "RestorePrivilege", "CloseToken"}))
            << value;
        // The conversion itself raises the error; SetLocalClockOn turns it into false.
        EXPECT_THROW(SystemTimeFromDateTime(value), rtl::EConvertError) << value;
    }
}

TEST(SetLocalClock, DatesBeforeTheEpochAreFilledToo) {
    RecordingPlatform p;
    // Time counts evenly through zero: -1.5 is a day and a half before 1899-12-30 00:00. Taking
    // the fraction as a time of day added to day -1 would give the 29th instead.
    EXPECT_TRUE(SetLocalClockOn(p, -1.5));  // 1899-12-28 12:00, a Thursday
    ASSERT_FALSE(p.times.empty());
    EXPECT_EQ(p.times[0].wYear, 1899);
    EXPECT_EQ(p.times[0].wDay, 28);
    EXPECT_EQ(p.times[0].wDayOfWeek, 4);
    EXPECT_EQ(p.times[0].wHour, 12);
    // The lowest whole day accepted, one above the -693594 refused in the test before.
    const SystemTime first = SystemTimeFromDateTime(-693593.0);
    EXPECT_EQ(first.wYear, 1);
    EXPECT_EQ(first.wMonth, 1);
    EXPECT_EQ(first.wDay, 1);
    // Day 0 is a Saturday, 6, and 693593 days back is whole weeks and 5 days, so 6 - 5 gives 1. A
    // negative day count must still end up in 0 to 6.
    EXPECT_EQ(first.wDayOfWeek, 1);  // 0001-01-01 was a Monday
}

}  // namespace
