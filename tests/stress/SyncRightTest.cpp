// SyncTime end to end in a process that holds CAP_SYS_TIME as permitted only: over many
// queries with every outcome, no thread ever has the right effective outside the clock
// call, and inside it only the calling thread has. The clock call itself is a fake, and
// the child sits behind the seccomp net that refuses every clock-setting call.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "clock/ClockLinux.h"
#include "clock/SetLocalClock.h"
#include "platform/net/IdException.h"
#include "tests/support/ChildGuard.h"
#include "tests/support/ScriptedTimeServer.h"
#include "timeclient/IdTime.h"

using namespace clocktest;
using timeserver::Script;

namespace {

// Threads of this process whose effective set holds CAP_SYS_TIME, from /proc.
int ThreadsWithEffectiveSysTime(pid_t except = 0) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (except != 0 && task.path().filename() == std::to_string(except)) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("CapEff:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if (mask & (1ULL << CAP_SYS_TIME)) ++count;
        }
    }
    return count;
}

// The real capability handling around a clock call that only looks at who holds the right.
class WatchedClock : public clocksvc::LinuxClockPlatform {
public:
    bool SetLocalTime(const clocksvc::SystemTime&) override {
        ++calls;
        if (!HasSysTime(CAP_EFFECTIVE)) ++notEffective;
        if (ThreadsWithEffectiveSysTime(::gettid()) != 0) ++othersEffective;
        // The reading from /proc must see the caller's own right, or it proves nothing.
        if (ThreadsWithEffectiveSysTime() != 1) ++procMissedIt;
        return accept;
    }
    bool accept = true;
    int calls = 0;
    int notEffective = 0;
    int othersEffective = 0;
    int procMissedIt = 0;
};

int Fail(int code, const char* what, int round) {
    std::fprintf(stderr, "child: round %d: %s\n", round, what);
    return code;
}

TEST(SyncRight, EffectiveOnlyInsideTheClockCallAcrossManySyncs) {
    if (!HasSysTime(CAP_PERMITTED)) GTEST_SKIP() << "this process does not hold CAP_SYS_TIME";
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        if (!KeepSysTimePermittedOnly()) return Fail(20, "could not clear the effective flag", 0);
        // Made after the guard, so its thread starts without the right too.
        timeserver::ScriptedTimeServer server(Script().Close());
        WatchedClock clock;
        clocksvc::ScopedClockPlatform installed(clock);
        timeclient::TIdTime time;
        time.SetHost("127.0.0.1");
        time.SetPort(server.Port());
        time.SetTimeout(1000);

        int expectedCalls = 0;
        for (int round = 0; round < 300; ++round) {
            const int kind = round % 5;
            clock.accept = kind != 1;
            switch (kind) {
                case 0:  // accepted: two clock calls
                case 1:  // refused: one
                    server.Push(timeserver::CountThenClose(3574368000u + static_cast<unsigned>(round)));
                    break;
                case 2:  // count 0: the clock is left alone
                    server.Push(timeserver::CountThenClose(0));
                    break;
                case 3:  // the server closes early
                    server.Push(Script().Send({0xD5, 0x0C}).Close());
                    break;
                case 4:  // the server resets
                    server.Push(Script().Reset());
                    break;
            }
            if (ThreadsWithEffectiveSysTime() != 0) return Fail(30, "effective before the sync", round);
            bool result = false;
            bool raised = false;
            try {
                result = time.SyncTime();
            } catch (const net::EIdException&) {
                raised = true;
            }
            if (ThreadsWithEffectiveSysTime() != 0) return Fail(31, "effective after the sync", round);
            if (!HasSysTime(CAP_PERMITTED)) return Fail(32, "the permitted set lost the right", round);
            if (result != (kind == 0)) return Fail(33, "wrong result", round);
            if (raised != (kind >= 3)) return Fail(34, "wrong exception", round);
            expectedCalls += kind == 0 ? 2 : kind == 1 ? 1 : 0;
            if (clock.calls != expectedCalls) return Fail(35, "wrong number of clock calls", round);
        }
        if (clock.notEffective != 0) return Fail(36, "the clock call ran without the right", 0);
        if (clock.othersEffective != 0) return Fail(37, "another thread held the right", 0);
        if (clock.procMissedIt != 0) return Fail(38, "/proc did not show the caller's right", 0);
        return 0;
    });
    if (code == kChildSkipped) GTEST_SKIP() << "the child could not set up its guard";
    EXPECT_EQ(code, 0) << "child exit code (see its stderr above)";
}

}  // namespace
