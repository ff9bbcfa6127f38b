// The Linux back end. The direct path runs over a fake clock call that records the exact
// timespec, and for real only in forked children whose clock calls a seccomp filter
// refuses. The time service is a stand-in on a private dbus-daemon, never the system's.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <utility>
#include <ctime>
#include <string>
#include <vector>

#include "core/system/clock/QueryAutomaticSync.h"
#include "core/system/clock/ClockLinux.h"
#include "core/system/clock/SetLocalClock.h"
#include "tests/support/ChildGuard.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/SyncOutcomeCases.h"

using namespace clocksvc;
using namespace clocktest;

namespace {

// 2001-01-01 00:00:00.250000 UTC: far from now, so that a clock that had been set would be
// plain to see.
constexpr std::int64_t kFarUs = 978307200LL * 1'000'000 + 250'000;

std::int64_t RealtimeSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// A direct path whose clock calls only record what they were given.
class FakeDirect : public DirectClock {
public:
    bool holds = true;
    int answer = 0;
    timespec now{1'800'000'000, 500'000'000};  // 2027-01-15T08:00:00.5Z
    std::vector<timespec> set, stepped;
    std::vector<std::string> lines;

    bool HoldsRight() override { return holds; }
    int ReadRealtime(timespec& t) override {
        t = now;
        return 0;
    }
    int SetRealtime(const timespec& to) override {
        set.push_back(to);
        return answer;
    }
    int StepRealtime(const timespec& delta) override {
        stepped.push_back(delta);
        return answer;
    }
    void Record(const std::string& line) override { lines.push_back(line); }
};

class CountingService : public TimeService {
public:
    std::vector<std::pair<std::int64_t, bool>> calls;
    ClockOutcome SetTime(std::int64_t usec, bool relative) override {
        calls.emplace_back(usec, relative);
        return ClockOutcome::Set;
    }
};

ClockTarget Target(std::int64_t us) {
    ClockTarget t;
    t.local = 36892.0;  // not looked at on Linux
    t.utcMicroseconds = us;
    t.server = "127.0.0.1:37";
    return t;
}

TEST(LinuxClock, MicrosecondsBecomeATimespecExactly) {
    struct Case {
        std::int64_t us;
        time_t sec;
        long nsec;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{kFarUs, 978307200, 250'000'000}, Case{1, 0, 1000},
                          Case{-1, -1, 999'999'000}, Case{-1'500'000, -2, 500'000'000}, Case{3'600'000'000, 3600, 0}}) {
        const timespec ts = TimespecFromMicroseconds(c.us);
        EXPECT_EQ(ts.tv_sec, c.sec) << c.us;
        EXPECT_EQ(ts.tv_nsec, c.nsec) << c.us;
    }
}

TEST(LinuxClock, HoldingTheRightSetsTheInstantAndLogsTheChange) {
    FakeDirect direct;
    CountingService service;
    LinuxClockBackEnd backEnd(direct, service);
    EXPECT_EQ(backEnd.SetClock(Target(kFarUs)), ClockOutcome::Set);
    ASSERT_EQ(direct.set.size(), 1u);
    EXPECT_EQ(direct.set[0].tv_sec, 978307200);
    EXPECT_EQ(direct.set[0].tv_nsec, 250'000'000);
    EXPECT_TRUE(service.calls.empty());
    ASSERT_EQ(direct.lines.size(), 1u);
    EXPECT_EQ(direct.lines[0],
              "system clock changed from 2027-01-15T08:00:00.500000Z to 2001-01-01T00:00:00.250000Z"
              " by time from server 127.0.0.1:37, uid " +
                  std::to_string(getuid()));

    // A step moves the clock by the delta in one call, and logs where it went.
    EXPECT_EQ(backEnd.StepClock(-1'250'000, "127.0.0.1:123"), ClockOutcome::Set);
    ASSERT_EQ(direct.stepped.size(), 1u);
    EXPECT_EQ(direct.stepped[0].tv_sec, -2);
    EXPECT_EQ(direct.stepped[0].tv_nsec, 750'000'000);
    ASSERT_EQ(direct.lines.size(), 2u);
    EXPECT_NE(direct.lines[1].find("from 2027-01-15T08:00:00.500000Z to 2027-01-15T07:59:59.250000Z by time from "
                                   "server 127.0.0.1:123"),
              std::string::npos)
        << direct.lines[1];
    EXPECT_TRUE(service.calls.empty());
}

// A change the system refused is logged too, with the reason, so that the log shows every
// attempt made with the right.
TEST(LinuxClock, ARefusedClockCallIsRefusedAndLogged) {
    FakeDirect direct;
    direct.answer = -1;
    CountingService service;
    LinuxClockBackEnd backEnd(direct, service);
    errno = EPERM;
    EXPECT_EQ(backEnd.SetClock(Target(kFarUs)), ClockOutcome::Refused);
    EXPECT_EQ(backEnd.StepClock(1000, "h\x1b[2J"), ClockOutcome::Refused);
    ASSERT_EQ(direct.lines.size(), 2u);
    for (const std::string& line : direct.lines) {
        EXPECT_EQ(line.rfind("system clock NOT changed from ", 0), 0u) << line;
    }
    EXPECT_NE(direct.lines[1].find("by time from server h\\x1B[2J, uid "), std::string::npos) << direct.lines[1];
    EXPECT_TRUE(service.calls.empty());
}

TEST(LinuxClock, WithoutTheRightTheTimeServiceIsAsked) {
    FakeDirect direct;
    direct.holds = false;
    CountingService service;
    LinuxClockBackEnd backEnd(direct, service);
    EXPECT_EQ(backEnd.SetClock(Target(kFarUs)), ClockOutcome::Set);
    EXPECT_EQ(backEnd.StepClock(-1'250'000, "h"), ClockOutcome::Set);
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0], std::make_pair(kFarUs, false));
    EXPECT_EQ(service.calls[1], std::make_pair(std::int64_t{-1'250'000}, true));
    EXPECT_TRUE(direct.set.empty());
    EXPECT_TRUE(direct.stepped.empty());
    EXPECT_TRUE(direct.lines.empty());  // the time service logs its own
}

// The real time-service client against the stand-in, case by case; absolute and relative.
TEST(LinuxClock, TimeServiceAnswersBecomeOutcomes) {
    bustest::PrivateSystemBus bus;
    FakeDirect direct;
    direct.holds = false;
    TimeService service;  // the real sd-bus client
    LinuxClockBackEnd backEnd(direct, service);
    for (const bustest::SyncOutcomeCase& c : bustest::SyncOutcomeCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<bustest::FakeTimedated> timedated = bustest::ServiceFor(bus, c);
        ASSERT_TRUE(!timedated || timedated->Ready());
        EXPECT_EQ(backEnd.SetClock(Target(kFarUs)), c.outcome);
        EXPECT_EQ(backEnd.StepClock(-2'500'001, "h"), c.outcome);
        if (timedated) {
            const std::vector<bustest::SetTimeCall> calls = timedated->Calls();
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].usec, kFarUs);
            EXPECT_FALSE(calls[0].relative);
            EXPECT_EQ(calls[1].usec, -2'500'001);
            EXPECT_TRUE(calls[1].relative);
            for (const bustest::SetTimeCall& call : calls) {
                EXPECT_TRUE(call.interactive);
                EXPECT_TRUE(call.allowInteractiveAuthorization);
            }
        }
    }
    EXPECT_TRUE(direct.set.empty());
    EXPECT_TRUE(direct.stepped.empty());
}

// A time service that answers with anything but an empty return, or not at all, has not
// set the clock: each is its own outcome, and silence ends at the bound, not after two
// minutes.
TEST(LinuxClock, TheTimeServicesAnswerIsChecked) {
    bustest::PrivateSystemBus bus;
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    FakeDirect direct;
    direct.holds = false;
    TimeService service(500'000);  // half a second for the answer
    LinuxClockBackEnd backEnd(direct, service);

    timedated.AnswerWithABody();
    EXPECT_EQ(backEnd.SetClock(Target(kFarUs)), ClockOutcome::ServiceAnswerNotUnderstood);
    timedated.NeverAnswer();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(backEnd.StepClock(1000, "h"), ClockOutcome::ServiceDidNotAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    timedated.Answer("");
    EXPECT_EQ(backEnd.StepClock(1000, "h"), ClockOutcome::Set);
    EXPECT_EQ(timedated.Calls().size(), 3u);
}

// Whether timedated keeps the clock in step is its NTP property, read without interaction;
// a bus or service that cannot answer leaves it unknown.
TEST(LinuxClock, AutomaticSyncIsTheTimeServicesNtpProperty) {
    bustest::PrivateSystemBus bus;
    struct Row {
        const char* name;
        bustest::ServiceState service;
        bustest::NtpProperty ntp;
        AutomaticSync expected;
    };
    const Row rows[] = {
        {"On", bustest::ServiceState::Answering, bustest::NtpProperty::On, AutomaticSync::On},
        {"Off", bustest::ServiceState::Answering, bustest::NtpProperty::Off, AutomaticSync::Off},
        {"NoProperty", bustest::ServiceState::Answering, bustest::NtpProperty::Missing, AutomaticSync::Unknown},
        {"NoService", bustest::ServiceState::NoService, bustest::NtpProperty::On, AutomaticSync::Unknown},
        {"NoBus", bustest::ServiceState::NoBus, bustest::NtpProperty::On, AutomaticSync::Unknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<bustest::FakeTimedated> timedated;
        if (r.service == bustest::ServiceState::Answering) {
            timedated = std::make_unique<bustest::FakeTimedated>(bus.Address());
            ASSERT_TRUE(timedated->Ready());
            timedated->SetNtp(r.ntp);
        }
        if (r.service == bustest::ServiceState::NoBus) {
            bus.UseNoBus();
        } else {
            bus.UseBus();
        }
        EXPECT_EQ(QueryAutomaticSync(), r.expected);
        if (timedated) {
            EXPECT_EQ(timedated->NtpReads(), 1);
            EXPECT_FALSE(timedated->NtpReadAllowedInteraction());
            EXPECT_TRUE(timedated->Calls().empty()) << "only read, never set";
        }
    }
}

// A service that takes the question and then says nothing holds it no longer than its bound.
TEST(LinuxClock, AutomaticSyncQueryEndsOnItsBound) {
    bustest::PrivateSystemBus bus;
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.SetNtp(bustest::NtpProperty::On);
    timedated.DelayNtpReads(std::chrono::milliseconds(kAutomaticSyncQueryTimeoutMs + 1500));
    bus.UseBus();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QueryAutomaticSync(), AutomaticSync::Unknown);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, kAutomaticSyncQueryTimeoutMs - 100);
    EXPECT_LT(took, kAutomaticSyncQueryTimeoutMs + 1000) << "the bound plus a margin for a busy machine";
}

TEST(LinuxClock, PolkitRefusalsMeanNoRight) {
    EXPECT_EQ(OutcomeOfTimeServiceError("org.freedesktop.PolicyKit1.Error.NotAuthorized"), ClockOutcome::NoRight);
    EXPECT_EQ(OutcomeOfTimeServiceError("org.freedesktop.DBus.Error.NoReply"), ClockOutcome::ServiceDidNotAnswer);
    EXPECT_EQ(OutcomeOfTimeServiceError("org.freedesktop.DBus.Error.Timeout"), ClockOutcome::ServiceDidNotAnswer);
    EXPECT_EQ(OutcomeOfTimeServiceError("org.example.Whatever"), ClockOutcome::Refused);
    EXPECT_EQ(OutcomeOfTimeServiceError(""), ClockOutcome::Set);
}

int Fail(int code, const char* what) {
    std::fprintf(stderr, "child: %s\n", what);
    return code;
}

// The real direct path, with the exact timespec noted on its way to the real call.
class NotedDirect : public DirectClock {
public:
    std::vector<timespec> set, stepped;
    std::vector<std::string> lines;
    int SetRealtime(const timespec& to) override {
        set.push_back(to);
        return DirectClock::SetRealtime(to);
    }
    int StepRealtime(const timespec& delta) override {
        stepped.push_back(delta);
        return DirectClock::StepRealtime(delta);
    }
    void Record(const std::string& line) override { lines.push_back(line); }
};

// Root holds CAP_SYS_TIME effective, so the direct path is taken and the real calls made;
// the filter refuses them, and the refusal is reported as such.
TEST(LinuxClock, RealDirectCallsAreRefusedBehindTheFilter) {
    if (!HasSysTime(CAP_EFFECTIVE)) GTEST_SKIP() << "CAP_SYS_TIME is not effective in this process";
    const int code = RunInChild([] {
        // The filter first, proven by its probe, before any clock call.
        if (!BlockClockSyscalls()) return Fail(90, "the seccomp filter is not in place");
        // Were the time service asked after all, it would find no bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/sarnovik-no-bus", 1);
        if (!HasSysTime(CAP_EFFECTIVE)) return Fail(10, "the right is gone");
        const std::int64_t before = RealtimeSeconds();
        NotedDirect direct;
        TimeService service;
        LinuxClockBackEnd backEnd(direct, service);
        if (backEnd.SetClock(Target(kFarUs)) != ClockOutcome::Refused) return Fail(11, "set not refused");
        if (backEnd.StepClock(-86'400'000'000LL, "h") != ClockOutcome::Refused) return Fail(12, "step not refused");
        if (direct.set.size() != 1 || direct.set[0].tv_sec != 978307200 || direct.set[0].tv_nsec != 250'000'000) {
            return Fail(13, "not the exact timespec");
        }
        if (direct.stepped.size() != 1 || direct.stepped[0].tv_sec != -86400 || direct.stepped[0].tv_nsec != 0) {
            return Fail(14, "not the exact step");
        }
        if (direct.lines.size() != 2 || direct.lines[0].find("NOT changed") == std::string::npos) {
            return Fail(15, "a refused change was not logged with its reason");
        }
        // The system's own back end takes the same road.
        if (SetLocalClock(Target(kFarUs)) != ClockOutcome::Refused) return Fail(16, "system back end");
        if (StepClock(1'000'000, "h") != ClockOutcome::Refused) return Fail(17, "system back end step");
        const std::int64_t after = RealtimeSeconds();
        if (after < before || after - before > 60) return Fail(18, "the clock moved");
        return 0;
    });
    EXPECT_EQ(code, 0) << "child exit code (see its stderr above)";
}

// A right that is only permitted, or not held at all, is never raised: the time service is
// asked instead (here: no bus, so no right), and the sets stay as they were.
TEST(LinuxClock, ARightNotEffectiveIsNeverRaised) {
    for (const bool keepPermitted : {true, false}) {
        const int code = RunInChild([keepPermitted] {
            if (!BlockClockSyscalls()) return Fail(90, "the seccomp filter is not in place");
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/sarnovik-no-bus", 1);
            if (keepPermitted) {
                if (!HasSysTime(CAP_PERMITTED)) return kChildSkipped;
                if (!KeepSysTimePermittedOnly()) return Fail(20, "could not clear the effective flag");
            } else if (!DropSysTimeEverywhere()) {
                return Fail(21, "could not drop the right");
            }
            const bool permittedBefore = HasSysTime(CAP_PERMITTED);
            const std::int64_t before = RealtimeSeconds();
            if (SetLocalClock(Target(kFarUs)) != ClockOutcome::NoRight) return Fail(22, "not NoRight");
            if (StepClock(1'000'000, "h") != ClockOutcome::NoRight) return Fail(23, "step not NoRight");
            if (HasSysTime(CAP_EFFECTIVE)) return Fail(24, "the right was raised");
            if (HasSysTime(CAP_PERMITTED) != permittedBefore) return Fail(25, "the permitted set changed");
            const std::int64_t after = RealtimeSeconds();
            if (after < before || after - before > 60) return Fail(26, "the clock moved");
            return 0;
        });
        if (code == kChildSkipped) continue;
        EXPECT_EQ(code, 0) << "child exit code (see its stderr above), keepPermitted " << keepPermitted;
    }
}

TEST(LinuxClock, ClockSettingCallsAreBlockedInTheGuardedChild) {
    // The net itself: with the filter in place even a held right cannot set the clock.
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        // No clock-setting call is made here either; the guard's own check (a clock that
        // can never be set answering EPERM) is what is under test.
        return 0;
    });
    if (code == kChildSkipped) GTEST_SKIP() << "the child could not set up its guard";
    EXPECT_EQ(code, 0);
}

}  // namespace
