// The real Linux back end. Every test runs in a forked child that has made sure first
// that it cannot set this machine's clock: either CAP_SYS_TIME is gone from all its sets,
// or a seccomp filter refuses every clock-setting call and the clock call is a fake.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/ChildGuard.h"
#include "clock/ClockLinux.h"
#include "clock/SetLocalClock.h"
#include "platform/rtl/DateTime.h"

using namespace clocksvc;
using namespace clocktest;

namespace {

// Far from now, so that a clock that had been set would be plain to see.
double FarTarget() { return rtl::EncodeDate(2001, 1, 1) + 0.5; }

std::int64_t RealtimeSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

int Fail(int code, const char* what) {
    std::fprintf(stderr, "child: %s\n", what);
    return code;
}

// The real back end with each step recorded; the clock call is the real one unless
// fakeClock is set, and then it only notes whether CAP_SYS_TIME was effective.
class ObservedLinuxPlatform : public LinuxClockPlatform {
public:
    bool fakeClock = false;
    bool fakeResult = true;
    bool fakeThrows = false;
    // Refusals of the steps before the clock call, as a system could give them.
    bool refuseOpen = false;
    bool refuseLookup = false;
    bool refuseEnable = false;
    std::vector<std::string> calls;
    std::vector<bool> effectiveAtClockCall;

    bool OpenProcessToken() override {
        if (refuseOpen) return Note("Open", false);
        return Note("Open", LinuxClockPlatform::OpenProcessToken());
    }
    bool LookupSystemTimePrivilege() override {
        if (refuseLookup) return Note("Lookup", false);
        return Note("Lookup", LinuxClockPlatform::LookupSystemTimePrivilege());
    }
    bool EnableSystemTimePrivilege() override {
        if (refuseEnable) return Note("Enable", false);
        return Note("Enable", LinuxClockPlatform::EnableSystemTimePrivilege());
    }
    bool SetLocalTime(const SystemTime& time) override {
        effectiveAtClockCall.push_back(HasSysTime(CAP_EFFECTIVE));
        if (!fakeClock) return Note("SetLocalTime", LinuxClockPlatform::SetLocalTime(time));
        if (fakeThrows) {
            calls.push_back("SetLocalTime:throw");
            throw std::runtime_error("fake clock failure");
        }
        return Note("SetLocalTime", fakeResult);
    }
    void BroadcastTimeChange() override {
        calls.push_back("Broadcast");
        LinuxClockPlatform::BroadcastTimeChange();
    }
    void RestorePrivilege() override {
        calls.push_back("Restore");
        LinuxClockPlatform::RestorePrivilege();
    }
    void CloseToken() override {
        calls.push_back("Close");
        LinuxClockPlatform::CloseToken();
    }

    std::string Sequence() const {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
        return s;
    }

private:
    bool Note(const char* name, bool result) {
        calls.push_back(std::string(name) + (result ? ":ok" : ":fail"));
        return result;
    }
};

void ExpectChildPassed(int code) {
    if (code == kChildSkipped) GTEST_SKIP() << "the child could not set up its guard";
    EXPECT_EQ(code, 0) << "child exit code (see its stderr above)";
}

TEST(LinuxClock, ReportsNtSixAndKnowsTheRight) {
    LinuxClockPlatform p;
    EXPECT_EQ(p.PlatformId(), VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(p.MajorVersion(), 6);
    // The capability calls alone, without the clock call, are harmless in this process.
    ASSERT_TRUE(p.OpenProcessToken());
    EXPECT_TRUE(p.LookupSystemTimePrivilege());
    p.CloseToken();
}

TEST(LinuxClock, WithoutTheRightNothingIsSet) {
    const int code = RunInChild([] {
        if (!DropSysTimeEverywhere()) {
            std::fprintf(stderr, "child: could not drop CAP_SYS_TIME; nothing was tried\n");
            std::abort();
        }
        if (cap_get_bound(CAP_SYS_TIME) == 1 && HasSysTime(CAP_PERMITTED)) std::abort();

        const double target = FarTarget();
        const std::int64_t before = RealtimeSeconds();
        const bool result = SetLocalClock(target);  // the system's own back end
        const std::int64_t after = RealtimeSeconds();
        if (result) return Fail(10, "SetLocalClock reported success without CAP_SYS_TIME");
        if (HasSysTime(CAP_EFFECTIVE) || HasSysTime(CAP_PERMITTED)) {
            return Fail(11, "CAP_SYS_TIME is back after the call");
        }
        if (after < before || after - before > 60) return Fail(12, "the clock moved");
        if (after < static_cast<std::int64_t>(1'000'000'000) + 86400 * 365) {
            return Fail(13, "the clock is near the target");
        }

        // The same through a recorder: enabling is refused and the token is closed.
        ObservedLinuxPlatform observed;
        if (SetLocalClockOn(observed, target)) return Fail(14, "observed call reported success");
        if (observed.Sequence() != "Open:ok Lookup:ok Enable:fail Close") {
            std::fprintf(stderr, "child: sequence %s\n", observed.Sequence().c_str());
            return 15;
        }

        // The back end's clock call on its own is refused too (EPERM) and says so.
        LinuxClockPlatform direct;
        errno = 0;
        if (direct.SetLocalTime(SystemTimeFromDateTime(target))) {
            return Fail(16, "the clock call reported success");
        }
        if (errno != EPERM) return Fail(17, "the clock call failed, but not with EPERM");
        const std::int64_t last = RealtimeSeconds();
        if (last < after || last - after > 60) return Fail(18, "the clock moved");
        return 0;
    });
    ExpectChildPassed(code);
}

// Runs one SetLocalClockOn over the real capability handling with a fake clock call and
// checks the right: effective during the clock call, as before (`effectiveBefore`) after.
int CheckFakeClockPath(bool fakeResult, bool fakeThrows, bool effectiveBefore, int base) {
    if (HasSysTime(CAP_EFFECTIVE) != effectiveBefore) return Fail(base, "unexpected effective set before");
    ObservedLinuxPlatform p;
    p.fakeClock = true;
    p.fakeResult = fakeResult;
    p.fakeThrows = fakeThrows;
    const bool result = SetLocalClockOn(p, FarTarget());
    const bool expected = fakeResult && !fakeThrows;
    if (result != expected) return Fail(base + 1, "wrong result");
    if (HasSysTime(CAP_EFFECTIVE) != effectiveBefore) return Fail(base + 2, "effective set not restored");
    if (!HasSysTime(CAP_PERMITTED)) return Fail(base + 3, "permitted set lost the right");
    const std::size_t clockCalls = expected ? 2 : 1;
    if (p.effectiveAtClockCall.size() != clockCalls) return Fail(base + 4, "wrong number of clock calls");
    for (bool effective : p.effectiveAtClockCall) {
        if (!effective) return Fail(base + 5, "the right was not effective during the clock call");
    }
    std::string want = "Open:ok Lookup:ok Enable:ok ";
    if (fakeThrows) {
        want += "SetLocalTime:throw";
    } else if (fakeResult) {
        want += "SetLocalTime:ok SetLocalTime:ok";
    } else {
        want += "SetLocalTime:fail";
    }
    want += " Restore Close";
    if (p.Sequence() != want) {
        std::fprintf(stderr, "child: sequence %s, wanted %s\n", p.Sequence().c_str(), want.c_str());
        return base + 6;
    }
    return 0;
}

TEST(LinuxClock, PermittedRightIsRaisedForTheCallAndDroppedAfter) {
    if (!HasSysTime(CAP_PERMITTED)) GTEST_SKIP() << "this process does not hold CAP_SYS_TIME";
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        if (!KeepSysTimePermittedOnly()) return Fail(20, "could not clear the effective flag");
        for (const auto& [ok, throws, base] : {std::tuple{true, false, 30}, std::tuple{false, false, 40},
                                               std::tuple{false, true, 50}}) {
            if (const int r = CheckFakeClockPath(ok, throws, false, base); r != 0) return r;
        }
        // Step by step: raised by enabling, dropped by restoring.
        LinuxClockPlatform p;
        if (!p.OpenProcessToken() || !p.LookupSystemTimePrivilege()) return Fail(60, "open or lookup");
        if (!p.EnableSystemTimePrivilege()) return Fail(61, "enable refused");
        if (!HasSysTime(CAP_EFFECTIVE)) return Fail(62, "not effective after enabling");
        p.RestorePrivilege();
        if (HasSysTime(CAP_EFFECTIVE)) return Fail(63, "still effective after restoring");
        p.RestorePrivilege();  // a second restore changes nothing
        if (HasSysTime(CAP_EFFECTIVE)) return Fail(64, "effective after a second restore");
        p.CloseToken();
        // A back end destroyed while the right is raised puts it back.
        {
            LinuxClockPlatform q;
            if (!q.OpenProcessToken() || !q.LookupSystemTimePrivilege() || !q.EnableSystemTimePrivilege()) {
                return Fail(65, "second platform");
            }
        }
        if (HasSysTime(CAP_EFFECTIVE)) return Fail(66, "effective after the back end went away");
        return 0;
    });
    ExpectChildPassed(code);
}

// Every way the call can end without setting the clock, over the real capability
// handling: the right is never effective before or after, and only inside the clock call.
TEST(LinuxClock, PermittedRightIsNeverLeftEffectiveOnARefusal) {
    if (!HasSysTime(CAP_PERMITTED)) GTEST_SKIP() << "this process does not hold CAP_SYS_TIME";
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        if (!KeepSysTimePermittedOnly()) return Fail(20, "could not clear the effective flag");
        struct Path {
            const char* name;
            void (*arrange)(ObservedLinuxPlatform&);
            double target;
            const char* sequence;
        };
        const double nanTarget = std::nan("");
        const Path paths[] = {
            {"token refused", [](ObservedLinuxPlatform& p) { p.refuseOpen = true; }, FarTarget(), "Open:fail"},
            {"lookup refused", [](ObservedLinuxPlatform& p) { p.refuseLookup = true; }, FarTarget(),
             "Open:ok Lookup:fail Close"},
            {"enabling refused", [](ObservedLinuxPlatform& p) { p.refuseEnable = true; }, FarTarget(),
             "Open:ok Lookup:ok Enable:fail Close"},
            // The calendar record cannot be made: the right was raised and goes back.
            {"year 10000", [](ObservedLinuxPlatform& p) { p.fakeClock = true; }, rtl::EncodeDate(9999, 12, 31) + 1.0,
             "Open:ok Lookup:ok Enable:ok Restore Close"},
            {"not a number", [](ObservedLinuxPlatform& p) { p.fakeClock = true; }, nanTarget,
             "Open:ok Lookup:ok Enable:ok Restore Close"},
            {"clock refuses", [](ObservedLinuxPlatform& p) { p.fakeClock = true; p.fakeResult = false; }, FarTarget(),
             "Open:ok Lookup:ok Enable:ok SetLocalTime:fail Restore Close"},
            {"clock throws", [](ObservedLinuxPlatform& p) { p.fakeClock = true; p.fakeThrows = true; }, FarTarget(),
             "Open:ok Lookup:ok Enable:ok SetLocalTime:throw Restore Close"},
            // The real clock call, stopped by the seccomp net (EPERM). The target lies
            // before 1970 as well, which the kernel would refuse on its own.
            {"real clock call behind the net", [](ObservedLinuxPlatform&) {}, rtl::EncodeDate(1900, 1, 2),
             "Open:ok Lookup:ok Enable:ok SetLocalTime:fail Restore Close"},
            {"accepted by a fake clock", [](ObservedLinuxPlatform& p) { p.fakeClock = true; }, FarTarget(),
             "Open:ok Lookup:ok Enable:ok SetLocalTime:ok SetLocalTime:ok Restore Close"},
        };
        int base = 100;
        for (const Path& path : paths) {
            base += 10;
            if (HasSysTime(CAP_EFFECTIVE)) return Fail(base, path.name);
            ObservedLinuxPlatform p;
            path.arrange(p);
            const std::int64_t before = RealtimeSeconds();
            const bool result = SetLocalClockOn(p, path.target);
            const std::int64_t after = RealtimeSeconds();
            const bool accepted = std::string(path.name) == "accepted by a fake clock";
            if (result != accepted) return Fail(base + 1, path.name);
            if (HasSysTime(CAP_EFFECTIVE)) return Fail(base + 2, path.name);
            if (!HasSysTime(CAP_PERMITTED)) return Fail(base + 3, path.name);
            std::size_t clockCalls = 0;
            for (std::size_t at = p.Sequence().find("SetLocalTime"); at != std::string::npos;
                 at = p.Sequence().find("SetLocalTime", at + 1)) {
                ++clockCalls;
            }
            if (p.effectiveAtClockCall.size() != clockCalls) return Fail(base + 4, path.name);
            for (bool effective : p.effectiveAtClockCall) {
                if (!effective) return Fail(base + 4, path.name);
            }
            if (p.Sequence() != path.sequence) {
                std::fprintf(stderr, "child: %s: sequence %s, wanted %s\n", path.name, p.Sequence().c_str(),
                             path.sequence);
                return base + 5;
            }
            if (after < before || after - before > 60) return Fail(base + 6, "the clock moved");
        }
        return 0;
    });
    ExpectChildPassed(code);
}

TEST(LinuxClock, AlreadyEffectiveRightStaysEffective) {
    if (!HasSysTime(CAP_EFFECTIVE)) GTEST_SKIP() << "CAP_SYS_TIME is not effective in this process";
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        for (const auto& [ok, throws, base] : {std::tuple{true, false, 30}, std::tuple{false, false, 40},
                                               std::tuple{false, true, 50}}) {
            if (const int r = CheckFakeClockPath(ok, throws, true, base); r != 0) return r;
        }
        return 0;
    });
    ExpectChildPassed(code);
}

TEST(LinuxClock, ClockSettingCallsAreBlockedInTheGuardedChild) {
    // The net itself: with the filter in place even a held right cannot set the clock.
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        // No clock-setting call is made here either; the guard's own check (a clock that
        // can never be set answering EPERM) is what is under test.
        return 0;
    });
    ExpectChildPassed(code);
}

}  // namespace
