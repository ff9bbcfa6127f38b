// SyncTime hands the clock the UTC instant of the server's count, exactly, whatever the
// local zone: both passes of an hour that repeats, an hour that is skipped, half-hour zones
// and zones east of Greenwich. The direct path's clock call is a fake that records the
// timespec; the time service is a stand-in on a private bus that records the microseconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/system/clock/ClockLinux.h"
#include "core/sync/ClockSync.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/Fakes.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

namespace {

using clocksvc::ClockOutcome;

struct InstantCase {
    const char* zone;
    const char* what;
    std::uint32_t count;       // seconds since 1900-01-01 00:00 UTC
    std::uint32_t readMs;      // how long the read takes: the delay is half of it
    std::int64_t unixSeconds;  // the instant expected, counted independently
};

const InstantCase kCases[] = {
    {"America/New_York", "01:30 EDT, first pass of the repeated hour", 4002499800u, 0, 1793511000},
    {"America/New_York", "01:30 EST, second pass of the repeated hour", 4002503400u, 0, 1793514600},
    {"America/New_York", "03:30 EDT, just after the skipped hour", 3981943800u, 0, 1772955000},
    {"Asia/Kolkata", "17:30 IST, half-hour zone east", 3990513600u, 0, 1781524800},
    {"Australia/Adelaide", "02:30 ACDT, first pass, half-hour zone", 3984309000u, 0, 1775320200},
    {"Australia/Adelaide", "02:30 ACST, second pass, half-hour zone", 3984312600u, 0, 1775323800},
    {"Europe/Berlin", "02:30 CEST, first pass east of UTC", 4001877000u, 0, 1792888200},
    {"Europe/Berlin", "02:30 CET, second pass, with a delay of 1.2 s", 4001880600u, 2400, 1792891801},
};

class FakeDirect : public clocksvc::DirectClock {
public:
    bool holds = true;
    std::vector<timespec> set;
    bool HoldsRight() override { return holds; }
    int ReadRealtime(timespec& t) override {
        t = {0, 0};
        return 0;
    }
    int SetRealtime(const timespec& to) override {
        set.push_back(to);
        return 0;
    }
    int StepRealtime(const timespec&) override { return -1; }
    void Record(const std::string&) override {}
};

class ZoneFromTz {
public:
    explicit ZoneFromTz(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneFromTz() {
        if (previous_.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", previous_.c_str(), 1);
        }
        tzset();
    }

private:
    std::string previous_;
};

TEST(SyncInstant, TheUtcInstantOfTheCountIsHandedOverExactly) {
    bustest::PrivateSystemBus bus;
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timeserver::ScriptedTimeServer server(timeserver::Script().Close());

    for (const InstantCase& c : kCases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
        ZoneFromTz zone(c.zone);  // the system's zone, as the program reads it
        fakes::SteppingTicks ticks(1000, c.readMs);
        rtl::ScopedTickSource ticksInstalled(ticks);
        timeclient::TIdTime time;
        time.SetHost("127.0.0.1");
        time.SetPort(server.Port());

        // Direct: the exact timespec.
        FakeDirect direct;
        clocksvc::TimeService service;
        clocksvc::LinuxClockBackEnd backEnd(direct, service);
        {
            clocksvc::ScopedClockBackEnd installed(backEnd);
            clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
            server.Push(timeserver::CountThenClose(c.count));
            ASSERT_TRUE(time.SyncTime());
        }
        ASSERT_EQ(direct.set.size(), 1u);
        // The middle of the count's second.
        EXPECT_EQ(direct.set[0].tv_sec, c.unixSeconds);
        EXPECT_EQ(direct.set[0].tv_nsec, 500'000'000);

        // Through the time service: the exact microseconds, absolute.
        direct.holds = false;
        timedated.ClearCalls();
        bus.RequireOwnBus();
        {
            clocksvc::ScopedClockBackEnd installed(backEnd);
            clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
            server.Push(timeserver::CountThenClose(c.count));
            ASSERT_TRUE(time.SyncTime());
        }
        const auto calls = timedated.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].usec, c.unixSeconds * 1'000'000 + 500'000);
        EXPECT_FALSE(calls[0].relative);
        EXPECT_EQ(time.LastSyncOutcome(), clocksync::Outcome::Set);
    }
}

}  // namespace
