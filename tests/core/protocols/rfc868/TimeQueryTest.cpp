/*
 * Runs TIdTime against a scripted server on the loopback and checks the count, the delay, the
 * local time, the clock call and what remains after a failure. The fixture points the client at
 * the server and installs a fake zone, a recording clock and an open policy. A test pushes one
 * script per expected connection, may install its own ticks or zone, and then queries; a
 * connection without a script gets kNextCount. Connection totals run from the start of the test,
 * so a helper's query counts too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

#include "core/base/net/IdException.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/NetworkIsolation.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/Fakes.h"
#include "core/protocols/rfc868/IdTime.h"

using namespace std::chrono_literals;
using timeserver::CountThenClose;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

namespace {

constexpr std::uint32_t kKnownCount = 3574368000u;  // D5 0C 87 00: 2013-04-08 00:00 UTC
constexpr std::uint32_t kNextCount = 3574368060u;   // what the server says when unscripted
// 3574368000 / 86400 = 41370 days, plus the default base date 2, plus 8/24.
constexpr double kKnownLocal = 41372.333333333336;  // 08:00 at 8 h east

// One server and one client per test; zone and ticks are fakes unless a test swaps them.
class TimeQuery : public ::testing::Test {
protected:
    void SetUp() override {
        time.SetHost("127.0.0.1");
        time.SetPort(server.Port());
        // Taken once the server is up but before the first connection, so what the server itself
        // holds open belongs to the baseline.
        fdsBefore = timeserver::OpenFdCount();
    }

    // Every connection made so far has been served and closed on both sides: the process
    // holds exactly the descriptors it held before.
    void ExpectNothingLeftOpen(std::size_t connections) {
        // The server closes its side in its own time; counting descriptors before it has finished
        // could find a socket still open. The argument is the total for the test, not the number
        // since the last call.
        ASSERT_TRUE(server.WaitFinished(connections));
        EXPECT_FALSE(time.Connected());
        EXPECT_EQ(timeserver::OpenFdCount(), fdsBefore);
    }

    // A successful query with a known delay, so later failures can be seen to keep it.
    void QueryWithDelay500() {
        // Call this before pushing a script, since its query would take the first one waiting. It
        // uses up one connection and leaves the zone unasked.
        fakes::ScriptedTicks ticks({4294967000u, 704u});  // 1000 ms across the wrap
        rtl::ScopedTickSource installed(ticks);
        ASSERT_EQ(time.DateTimeCard(), kNextCount);
        ASSERT_EQ(time.RoundTripDelay(), 500u);
    }

    ScriptedTimeServer server{CountThenClose(kNextCount)};
    timeclient::TIdTime time;
    fakes::FakeZone zone = fakes::EastEight();
    // Members are destroyed in reverse order, so a fake has to be declared before the scoped
    // object that installs it; otherwise the installed source would outlive its target.
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    std::size_t fdsBefore = 0;
};

TEST_F(TimeQuery, StartsWithTheDefaults) {
    // The fixture's client already has a host and port set, so the defaults need a new one.
    timeclient::TIdTime fresh;
    EXPECT_EQ(fresh.Host(), "");
    EXPECT_EQ(fresh.Port(), 37);
    EXPECT_EQ(fresh.Timeout(), 2500);
    EXPECT_EQ(fresh.BaseDate(), 2.0);
    EXPECT_EQ(fresh.RoundTripDelay(), 0u);
    EXPECT_EQ(fresh.ConnectTimeout(), 0);
    EXPECT_EQ(fresh.ReadTimeout(), -1);
    EXPECT_EQ(fresh.IOHandler(), nullptr);
}

TEST_F(TimeQuery, KnownCountGivesTheLocalDateTime) {
    server.Push(CountThenClose(kKnownCount));
    server.Push(CountThenClose(kKnownCount));
    fakes::SteppingTicks ticks(1000, 40);
    rtl::ScopedTickSource installed(ticks);
    EXPECT_EQ(time.DateTimeCard(), kKnownCount);
    // The raw count needs no zone; the conversion to local time asks for it once.
    EXPECT_EQ(zone.queries, 0);
    EXPECT_EQ(time.DateTime(), kKnownLocal);
    EXPECT_EQ(zone.queries, 1);
    // The counter moves 40 ms between two readings, and half of that is the delay. It adds no
    // whole second to the local time.
    EXPECT_EQ(time.RoundTripDelay(), 20u);
    EXPECT_EQ(time.IOHandler()->ReadTimeout(), 2500);  // Timeout replaced ReadTimeout
    ExpectNothingLeftOpen(2);
}

TEST_F(TimeQuery, EveryReadIsAConnectionOfItsOwn) {
    // Scripts are served in the order pushed, one to a connection, so getting 10 and then 20 shows
    // that the second call connected again.
    server.Push(CountThenClose(10));
    server.Push(CountThenClose(20));
    EXPECT_EQ(time.DateTimeCard(), 10u);
    EXPECT_EQ(time.DateTimeCard(), 20u);
    EXPECT_EQ(server.Accepted(), 2u);
    ExpectNothingLeftOpen(2);
}

// Counts over the wire, with the read duration the stepping counter gives.
struct WireCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Step of the fake counter, taken as the length of the read; no real time passes for it.
    std::uint32_t readMs;
    std::int32_t bias;  // zone bias in minutes, UTC = local + bias
    std::uint32_t count;
    std::uint32_t roundTripDelay;
    double local;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireCount : public TimeQuery, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireCount, GivesCountDelayAndLocalTime) {
    const WireCase c = GetParam();
    // Replaces the fixture's zone for this test. A bias of -480 minutes means local time is
    // 480/1440 = 1/3 day ahead of UTC.
    fakes::FakeZone caseZone(clocksvc::ZoneState::Unknown, c.bias);
    clocksvc::ScopedZoneSource zoneForCase(caseZone);
    server.Push(Script().Send(c.bytes).Close());
    server.Push(Script().Send(c.bytes).Close());
    // Starts 1296 ms below 2^32, so the cases with steps of 1999 ms or more also carry the counter
    // past zero.
    fakes::SteppingTicks ticks(4294966000u, c.readMs);
    rtl::ScopedTickSource installed(ticks);
    // The count is returned as sent, without the delay: LastCountWraps still expects 0xFFFFFFFF
    // here, while its local time has wrapped to the base date.
    EXPECT_EQ(time.DateTimeCard(), c.count);
    EXPECT_EQ(time.RoundTripDelay(), c.roundTripDelay);
    EXPECT_EQ(time.DateTime(), c.local);
    ExpectNothingLeftOpen(2);
}

// The read time is halved first and then cut to whole seconds: 1999 ms gives 999 and adds nothing,
// 2001 ms gives 1000 and adds one second. In LastCountWrapsEastEight, 3999 ms gives 1999, so one
// second wraps the sum to 0, leaving base 2 plus a third.
INSTANTIATE_TEST_SUITE_P(
    Counts, WireCount,
    ::testing::Values(
        WireCase{"Known", {0xD5, 0x0C, 0x87, 0x00}, 100, -480, kKnownCount, 50, kKnownLocal},
        WireCase{"TopBit", {0x80, 0, 0, 0}, 100, 0, 0x80000000u, 50, 24857.134814814814},
        WireCase{"LastCount", {0xFF, 0xFF, 0xFF, 0xFF}, 1999, 0, 0xFFFFFFFFu, 999, 49712.26961805556},
        WireCase{"LastCountWraps", {0xFF, 0xFF, 0xFF, 0xFF}, 2000, 0, 0xFFFFFFFFu, 1000, 2.0},
        WireCase{"LastCountWrapsEastEight", {0xFF, 0xFF, 0xFF, 0xFF}, 3999, -480, 0xFFFFFFFFu, 1999, 2.0 + 1.0 / 3.0},
        WireCase{"Read1999AddsNothing", {0xD5, 0x0C, 0x87, 0x00}, 1999, 0, kKnownCount, 999, 41372.0},
        WireCase{"Read2000AddsOneSecond", {0xD5, 0x0C, 0x87, 0x00}, 2000, 0, kKnownCount, 1000, 41372.0 + 1.0 / 86400},
        WireCase{"Read2001AddsOneSecond", {0xD5, 0x0C, 0x87, 0x00}, 2001, 0, kKnownCount, 1000, 41372.0 + 1.0 / 86400},
        WireCase{"Read4000AddsTwoSeconds", {0xD5, 0x0C, 0x87, 0x00}, 4000, 0, kKnownCount, 2000, 41372.0 + 2.0 / 86400},
        // Only the first four bytes count; the rest goes with the connection.
        WireCase{
            "EightBytes", {0xD5, 0x0C, 0x87, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 100, -480, kKnownCount, 50, kKnownLocal}));

TEST_F(TimeQuery, TickCounterWrapDuringTheRead) {
    fakes::ScriptedTicks ticks({4294967000u, 704u});
    rtl::ScopedTickSource installed(ticks);
    EXPECT_EQ(time.DateTimeCard(), kNextCount);
    EXPECT_EQ(time.RoundTripDelay(), 500u);
    // One reading before the read and one after it; a further reading in the query would upset the
    // scripted pairs used in other tests.
    EXPECT_EQ(ticks.Calls(), 2u);
}

TEST_F(TimeQuery, OnlyTheWholeDaysOfTheBaseDateCount) {
    for (const double base : {2.75, -1.5}) {
        server.Push(CountThenClose(86400u * 3));
        time.SetBaseDate(base);
        // 2.75 counts as 2 and -1.5 as -1, so three days give 5 and 2; the third is the zone's
        // eight hours. No fake ticks are installed, so the result relies on the loopback read
        // staying under 2000 ms.
        EXPECT_EQ(time.DateTime(), (base > 0 ? 5.0 : 2.0) + 1.0 / 3.0) << base;
    }
}

TEST_F(TimeQuery, ZeroCountIsExactlyZeroWithoutAskingTheZone) {
    // A zone that fails turns a needless look-up into an exception, besides the query count
    // checked below.
    fakes::FakeZone failing = fakes::Failing();
    clocksvc::ScopedZoneSource zoneForCase(failing);
    for (int i = 0; i < 3; ++i) server.Push(Script().Send({0, 0, 0, 0}).Close());
    fakes::SteppingTicks ticks(0, 300);
    rtl::ScopedTickSource installed(ticks);

    EXPECT_EQ(time.DateTimeCard(), 0u);
    EXPECT_EQ(time.RoundTripDelay(), 150u);  // updated all the same
    const double value = time.DateTime();
    // A zero count from the server gives 0.0, not the base date, unlike a sum that wraps to zero
    // after the delay is added.
    EXPECT_EQ(value, 0.0);
    // -0.0 equals 0.0 in the comparison above, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(value));
    EXPECT_FALSE(time.SyncTime());
    EXPECT_EQ(failing.queries, 0);
    EXPECT_TRUE(clock.Untouched());
    ExpectNothingLeftOpen(3);
}

TEST_F(TimeQuery, SyncTimeSetsTheLocalTimeOnce) {
    server.Push(CountThenClose(kKnownCount));
    fakes::SteppingTicks ticks(0, 100);
    rtl::ScopedTickSource installed(ticks);
    EXPECT_TRUE(time.SyncTime());
    ASSERT_EQ(clock.set.size(), 1u);
    const rtl::DateTimeFields& st = clock.set[0];
    EXPECT_EQ(st.year, 2013);
    EXPECT_EQ(st.month, 4);
    EXPECT_EQ(st.day, 8);
    // Days of the week run from Sunday as 0; 2013-04-08 was a Monday.
    EXPECT_EQ(st.dayOfWeek, 1);
    EXPECT_EQ(st.hour, 8);
    EXPECT_EQ(st.minute, 0);
    EXPECT_EQ(st.second, 0);
    EXPECT_EQ(st.millisecond, 500);  // the middle of the count's second
    EXPECT_EQ(zone.queries, 1);
}

TEST_F(TimeQuery, SyncTimeReportsARefusedClock) {
    fakes::RecordingClock refusing(false);
    clocksvc::ScopedClockBackEnd installed(refusing);
    EXPECT_FALSE(time.SyncTime());
    EXPECT_EQ(refusing.set.size(), 1u);
    // After a refusal SyncTime reports false; it neither tries the set again nor falls back to a
    // step.
    EXPECT_TRUE(refusing.steps.empty());
}

TEST_F(TimeQuery, ZoneFailureAfterAGoodReadPassesOn) {
    fakes::FakeZone failing = fakes::Failing();
    clocksvc::ScopedZoneSource zoneForCase(failing);
    fakes::SteppingTicks ticks(0, 60);
    rtl::ScopedTickSource installed(ticks);
    EXPECT_THROW(time.DateTime(), clocksvc::EIdFailedToRetreiveTimeZoneInfo);
    EXPECT_THROW(time.SyncTime(), clocksvc::EIdFailedToRetreiveTimeZoneInfo);
    // The delay is stored and the connection closed before the zone is asked, so both survive the
    // exception: 60 ms gives 30. The clock comes after the zone and is not reached.
    EXPECT_EQ(time.RoundTripDelay(), 30u);
    EXPECT_TRUE(clock.set.empty());
    ExpectNothingLeftOpen(2);
}

// Failures of the read: the exception and its message, the delay kept, the connection
// closed, and the next query served as usual.
struct ReadFailure {
    const char* name;
    Script script;
    std::int32_t timeout;
    // Compared with the name the exception reports at run time, so a base or derived class in its
    // place fails the case.
    const char* className;
    std::string message;
};

void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.name; }

class FailedRead : public TimeQuery, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(FailedRead, RaisesKeepsTheDelayAndLeavesNothingBehind) {
    const ReadFailure c = GetParam();
    QueryWithDelay500();
    // Pushed after the helper's query, so that the failing query is the one to take it.
    server.Push(c.script);
    time.SetTimeout(c.timeout);
    try {
        time.DateTime();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Message(), c.message);
    }
    // The delay changes only after all four bytes have arrived; a partial read leaves the earlier
    // 500.
    EXPECT_EQ(time.RoundTripDelay(), 500u);
    EXPECT_EQ(zone.queries, 0);
    ExpectNothingLeftOpen(2);
    // The same client object recovers without being set up again, even with the short timeout
    // still in force. This is the third connection, after the helper's and the failed one.
    EXPECT_EQ(time.DateTimeCard(), kNextCount);
    ExpectNothingLeftOpen(3);
}

// An orderly close before the fourth byte counts as a graceful close, however many bytes came,
// while a reset is a socket error. Error numbers follow Windows Sockets, so a reset is 10054 and
// not the Linux errno.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FailedRead,
    ::testing::Values(ReadFailure{"CloseWithoutData", Script().Close(), 2500, "EIdConnClosedGracefully",
                                  "Connection Closed Gracefully."},
                      ReadFailure{"TwoBytesThenClose", Script().Send({0xD5, 0x0C}).Close(), 2500,
                                  "EIdConnClosedGracefully", "Connection Closed Gracefully."},
                      ReadFailure{"ThreeBytesInPartsThenClose",
                                  Script().Send({0xD5}).Sleep(50ms).Send({0x0C, 0x87}).Close(), 2500,
                                  "EIdConnClosedGracefully", "Connection Closed Gracefully."},
                      ReadFailure{"Silence", Script().StaySilent(), 200, "EIdReadTimeout", "Read timed out."},
                      ReadFailure{"SilenceAfterOneByte", Script().Send({0xD5}).StaySilent(), 200, "EIdReadTimeout",
                                  "Read timed out."},
                      ReadFailure{"ResetBeforeTheBytes", Script().Reset(), 2500, "EIdSocketError",
                                  "Socket Error # 10054\r\nConnection reset by peer."}));

TEST_F(TimeQuery, SilenceTimesOutWithinTheBound) {
    server.Push(Script().StaySilent());
    time.SetTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(time.DateTimeCard(), net::EIdReadTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    // Both sides are bounded: a read that gave up at once would raise the same exception as one
    // that waited.
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 300ms + 1500ms);
    ExpectNothingLeftOpen(1);
}

TEST_F(TimeQuery, ClientWritesNothing) {
    server.Push(Script().StaySilent());
    time.SetTimeout(100);
    EXPECT_THROW(time.DateTimeCard(), net::EIdReadTimeout);
    // The server's tally is final only when the connection has ended, so wait before reading it.
    // The protocol has no request: connecting is enough to be sent the count.
    ASSERT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(server.BytesReceived(), 0u);
}

TEST_F(TimeQuery, BytesInPartsEachWithinTheTimeout) {
    // No wait reaches the 700 ms bound, though the whole read takes longer than that.
    server.Push(Script().Send({0xD5}).Sleep(400ms).Send({0x0C}).Sleep(400ms).Send({0x87, 0x00}).Close());
    time.SetTimeout(700);
    EXPECT_EQ(time.DateTimeCard(), kKnownCount);
    // No tick source is installed, so this measures real time: two sleeps of 400 ms halve to 400,
    // and the check allows 10 ms less.
    EXPECT_GE(time.RoundTripDelay(), 390u);  // half of at least ~800 ms
    ExpectNothingLeftOpen(1);
}

TEST_F(TimeQuery, TimeoutZeroWaitsWithoutLimit) {
    server.Push(Script().Sleep(400ms).SendCount(kKnownCount).Close());
    // Zero stands for no limit and not for an immediate expiry, which the 400 ms of silence would
    // expose.
    time.SetTimeout(0);
    EXPECT_EQ(time.DateTimeCard(), kKnownCount);
}

TEST_F(TimeQuery, ResetRightAfterTheBytesFailsTheQuery) {
    QueryWithDelay500();
    server.Push(Script().SendCount(kKnownCount).Reset());
    // The second reading comes after the read; hold it until the reset has landed, so the
    // close is sure to meet it.
    fakes::ScriptedTicks ticks({100, 900});
    // Readings are numbered from 0, so 1 picks the one taken after the read. The hook runs inside
    // the client's query, between its read and its close.
    ticks.hookAt = 1;
    ticks.beforeReading = [this] {
        // Two connections: the helper's query and the one being reset.
        ASSERT_TRUE(server.WaitFinished(2));
        std::this_thread::sleep_for(20ms);
    };
    rtl::ScopedTickSource installed(ticks);
    try {
        time.DateTime();
        FAIL() << "reset not seen";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10054);
        EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    // (900 - 100) / 2 = 400 replaces the helper's 500, because the delay is stored before the
    // close that raises the error.
    EXPECT_EQ(time.RoundTripDelay(), 400u);  // the read itself had succeeded
    EXPECT_EQ(zone.queries, 0);
    ExpectNothingLeftOpen(2);
    EXPECT_EQ(time.DateTimeCard(), kNextCount);
}

TEST_F(TimeQuery, RefusedConnectionDestroysTheHandlerAndTheNextMakesOne) {
    QueryWithDelay500();
    ASSERT_NE(time.IOHandler(), nullptr);
    {
        // Lives in a block of its own, so anything it holds open is released before the
        // descriptors are counted below.
        const timeserver::RefusedPort refused;
        time.SetPort(refused.Port());
        try {
            time.DateTime();
            FAIL() << "connected";
        } catch (const net::EIdSocketError& e) {
            EXPECT_STREQ(e.ClassName(), "EIdSocketError");
            EXPECT_EQ(e.LastError(), 10061);
            EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
        }
    }
    EXPECT_EQ(time.IOHandler(), nullptr);
    EXPECT_EQ(time.RoundTripDelay(), 500u);
    // Still one connection, the helper's: the refused attempt went to another port and did not
    // reach this server.
    ExpectNothingLeftOpen(1);
    time.SetPort(server.Port());
    EXPECT_EQ(time.DateTimeCard(), kNextCount);
    EXPECT_NE(time.IOHandler(), nullptr);
}

// The look-up runs in a child cut off from every network, with names taken from /etc/hosts
// alone: the resolver answers "no such name" without sending a packet anywhere.
TEST_F(TimeQuery, UnknownNameIsHostNotFound) {
    QueryWithDelay500();
    const int result = nettest::RunWithoutNetwork([this] {
        // Counted afresh in the child, whose descriptors need not match the fixture's baseline.
        const std::size_t fds = timeserver::OpenFdCount();
        time.SetHost("no-such-host.sarnovik.invalid");
        try {
            time.DateTimeCard();
            return 1;  // connected
        } catch (const net::EIdSocketError& e) {
            // GoogleTest failures recorded in a child process do not reach the parent, so each
            // check returns a number of its own, which the parent's message explains.
            if (e.LastError() != 11001) return 10;
            if (e.Message() != "Socket Error # 11001\r\nHost not found.") return 11;
        }
        if (time.IOHandler() != nullptr) return 12;
        if (time.RoundTripDelay() != 500u) return 13;
        if (timeserver::OpenFdCount() != fds) return 14;
        // The next query works: a server inside the child's own namespace.
        ScriptedTimeServer local{CountThenClose(kKnownCount)};
        time.SetHost("127.0.0.1");
        time.SetPort(local.Port());
        return time.DateTimeCard() == kKnownCount ? 0 : 15;
    });
    // Creating a network namespace needs privileges; without them the test is skipped, as the
    // look-up could otherwise leave the machine.
    if (result == nettest::kIsolationUnavailable) GTEST_SKIP() << "no network namespace here (needs root)";
    EXPECT_EQ(result, 0) << "1: connected, 10: code, 11: message, 12: handler kept, 13: delay changed, "
                            "14: descriptor left open, 15: next query";
}

TEST_F(TimeQuery, EmptyHostAndPortZeroAreRefusedBeforeAnythingIsMade) {
    time.SetHost("");
    try {
        time.DateTime();
        FAIL() << "connected";
    } catch (const net::EIdHostRequired& e) {
        EXPECT_EQ(e.Message(), "");
    }
    // Both checks come before the handler is created, so it is still null here; a handler left
    // from an earlier query would hide this, which is why no query precedes them.
    EXPECT_EQ(time.IOHandler(), nullptr);
    time.SetHost("127.0.0.1");
    time.SetPort(0);
    try {
        time.DateTime();
        FAIL() << "connected";
    } catch (const net::EIdPortRequired& e) {
        EXPECT_EQ(e.Message(), "");
    }
    EXPECT_EQ(time.IOHandler(), nullptr);
    EXPECT_EQ(server.Accepted(), 0u);
    EXPECT_EQ(timeserver::OpenFdCount(), fdsBefore);
}

TEST_F(TimeQuery, LocalhostInAnyLetterCaseIsTheLoopback) {
    const char* names[] = {"localhost", "LOCALHOST", "LocalHost", "lOcAlHoSt"};
    for (const char* name : names) {
        time.SetHost(name);
        EXPECT_EQ(time.DateTimeCard(), kNextCount) << name;
        // The name is matched without regard to case, but the property keeps the spelling it was
        // given.
        EXPECT_EQ(time.Host(), name);
    }
    ExpectNothingLeftOpen(std::size(names));
}

}  // namespace
