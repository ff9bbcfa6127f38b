// SyncTime end to end in a process that holds CAP_SYS_TIME as permitted only: over many
// queries with every outcome, the system's own back end never raises the right into any
// thread's effective set; it asks the time service instead (here there is no bus, so the
// answer is "no right"). The child sits behind the seccomp net that refuses every
// clock-setting call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/system/clock/SetLocalClock.h"
#include "core/sync/ClockSync.h"
#include "core/base/net/IdException.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/ChildGuard.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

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

int Fail(int code, const char* what, int round) {
    std::fprintf(stderr, "child: round %d: %s\n", round, what);
    return code;
}

TEST(SyncRight, APermittedRightIsNeverRaisedAcrossManySyncs) {
    if (!HasSysTime(CAP_PERMITTED)) GTEST_SKIP() << "this process does not hold CAP_SYS_TIME";
    const int code = RunInChild([] {
        if (!BlockClockSyscalls()) return kChildSkipped;
        // The reading from /proc must see a held right, or it proves nothing below.
        if (HasSysTime(CAP_EFFECTIVE) && ThreadsWithEffectiveSysTime() != 1) {
            return Fail(19, "/proc did not show this thread's right", 0);
        }
        if (!KeepSysTimePermittedOnly()) return Fail(20, "could not clear the effective flag", 0);
        // No bus: the time service cannot be reached from here.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/sarnovik-no-bus", 1);
        // Made after the guard, so its thread starts without the right too.
        timeserver::ScriptedTimeServer server(Script().Close());
        timeclient::TIdTime time;
        time.SetHost("127.0.0.1");
        time.SetPort(server.Port());
        time.SetTimeout(1000);
        // The server sends 2013: the time service must be asked all the same.
        clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};

        for (int round = 0; round < 300; ++round) {
            const int kind = round % 5;
            switch (kind) {
                case 0:
                case 1:  // a time: the time service is asked and cannot be reached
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
            if (result) return Fail(33, "the clock was set", round);
            if (raised != (kind >= 3)) return Fail(34, "wrong exception", round);
            const clocksync::Outcome want = kind <= 1 ? clocksync::Outcome::NoRight : clocksync::Outcome::NotAttempted;
            if (time.LastSyncOutcome() != want) return Fail(35, "wrong outcome", round);
        }
        return 0;
    });
    if (code == kChildSkipped) GTEST_SKIP() << "the child could not set up its guard";
    EXPECT_EQ(code, 0) << "child exit code (see its stderr above)";
}

}  // namespace
