#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cli/CheckMode.h"
#include "cli/HostQuery.h"
#include "core/base/rtl/Clocks.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedTimeServer.h"

using namespace cli;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

// An answer whose difference is differenceSeconds: the middle of the server's whole second
// (its count, half a second on) stands that far from the system's clock.
HostOutcome Answer(double differenceSeconds, std::uint32_t count = 3574368000u) {
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 3737;
    o.seconds = 0.25;
    QueryReport r;
    r.host = o.host;
    r.port = o.port;
    r.count = count;
    r.system = 41372.5;
    r.datetime = count == 0 ? 0.0 : r.system + (differenceSeconds - 0.5) * kSecond;
    o.answer = r;
    return o;
}

HostOutcome Failure(const char* className, const char* message, std::optional<std::int32_t> code = std::nullopt) {
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 3737;
    o.seconds = 0.25;
    o.failure.host = o.host;
    o.failure.port = o.port;
    o.failure.className = className;
    o.failure.message = message;
    o.failure.lastError = code;
    return o;
}

struct CheckCase {
    const char* name;
    HostOutcome outcome;
    Thresholds thresholds;
    CheckState state;
    const char* line;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, GivesTheVerdictAndItsStatusLine) {
    const CheckCase& c = GetParam();
    const CheckResult r = CheckHostOutcome(c.outcome, c.thresholds, Protocol::TimeTcp);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.line, c.line);
}

// The size of the difference counts, either way, less the half second a whole-second count
// cannot tell; what is left equal to a threshold is still within it, as check_time has it.
INSTANTIATE_TEST_SUITE_P(
    Table, Check,
    ::testing::Values(
        CheckCase{"Ok",
                  Answer(0.5),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - 0.500 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=0.500s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"AtTheWarningThreshold",
                  Answer(2.5),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - 2.500 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=2.500s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"WarningBehind",
                  Answer(-3.0),
                  {2.0, 5.0},
                  CheckState::Warning,
                  "TIME WARNING - -3.000 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=-3.000s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"CriticalWithFractions",
                  Answer(1.25),
                  {0.25, 0.5},
                  CheckState::Critical,
                  "TIME CRITICAL - 1.250 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=1.250s;0.25;0.5;; time=0.250000s;;;0;\n"},
        CheckCase{"HalfASecondIsWithinTheCountsOwnError",
                  Answer(-0.5),
                  {0.0, 0.25},
                  CheckState::Ok,
                  "TIME OK - -0.500 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=-0.500s;0;0.25;; time=0.250000s;;;0;\n"},
        CheckCase{"NoThresholds",
                  Answer(-1000.0),
                  {},
                  CheckState::Ok,
                  "TIME OK - -1000.000 second time difference, within 0.500 s (server 127.0.0.1, port 3737)"
                  "|offset=-1000.000s;;;; time=0.250000s;;;0;\n"},
        CheckCase{"NoTime",
                  Answer(0.0, 0),
                  {2.0, 5.0},
                  CheckState::Critical,
                  "TIME CRITICAL - the server sent no time (a count of 0) from server 127.0.0.1, port 3737"
                  "|time=0.250000s;;;0;\n"},
        CheckCase{"Silent",
                  Failure("EIdReadTimeout", "Read timed out."),
                  {2.0, 5.0},
                  CheckState::Critical,
                  "TIME CRITICAL - Socket timeout: no answer from server 127.0.0.1, port 3737 "
                  "(EIdReadTimeout: Read timed out.)|time=0.250000s;;;0;\n"},
        CheckCase{"ConnectTimedOut",
                  Failure("EIdSocketError", "Socket Error # 10060\r\nConnection timed out.", 10060),
                  {},
                  CheckState::Critical,
                  "TIME CRITICAL - Socket timeout: no answer from server 127.0.0.1, port 3737 "
                  "(EIdSocketError (10060): Socket Error # 10060 Connection timed out.)|time=0.250000s;;;0;\n"},
        CheckCase{"Refused",
                  Failure("EIdSocketError", "Socket Error # 10061\r\nConnection refused.", 10061),
                  {},
                  CheckState::Unknown,
                  "TIME UNKNOWN - could not query server 127.0.0.1, port 3737 "
                  "(EIdSocketError (10061): Socket Error # 10061 Connection refused.)|time=0.250000s;;;0;\n"},
        CheckCase{"ClosedBeforeTheCount",
                  Failure("EIdConnClosedGracefully", "Connection Closed Gracefully."),
                  {},
                  CheckState::Unknown,
                  "TIME UNKNOWN - no data received from server 127.0.0.1, port 3737 "
                  "(EIdConnClosedGracefully: Connection Closed Gracefully.)|time=0.250000s;;;0;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host text with a newline or a '|' cannot forge a second status line or split the
// performance data.
TEST(Check, HostTextCannotForgeALineOrSplitThePerfdata) {
    HostOutcome o = Answer(0.0);
    o.host = "h\nTIME OK - forged|offset=0s";
    const CheckResult r = CheckHostOutcome(o, {1.0, 2.0}, Protocol::TimeTcp);
    EXPECT_EQ(r.line.find('\n'), r.line.size() - 1) << r.line;
    EXPECT_EQ(std::count(r.line.begin(), r.line.end(), '|'), 1) << r.line;
    EXPECT_NE(r.line.find("server h\\x0ATIME OK - forged\\x7Coffset=0s, port 3737"), std::string::npos) << r.line;
    o = Failure("EIdSocketError", "Socket Error # 11001\r\nHost not found.", 11001);
    o.host = "a|b\x1b[2J";
    const CheckResult f = CheckHostOutcome(o, {}, Protocol::Sntp);
    EXPECT_EQ(std::count(f.line.begin(), f.line.end(), '|'), 1) << f.line;
    EXPECT_EQ(f.line.find('\x1b'), std::string::npos) << f.line;
}

// A correct Time Protocol server sends the second it is in, truncated. Whatever the phase
// of our clock within that second, the check never warns, even with a warning at half a
// second; a server three seconds off is critical at every phase. The real-time clock is a
// fake, so every phase is exact.
class PhasedClocks : public rtl::ClockSource {
public:
    std::int64_t RealTimeNs() override { return now; }
    std::int64_t MonotonicNs() override { return monotonic += 2'000'000; }  // each reading 2 ms on
    bool SharesSystemStamps() const override { return false; }
    std::int64_t now = 0;
    std::int64_t monotonic = 0;
};

TEST(Check, ACorrectWholeSecondServerNeverWarnsAtAnyPhase) {
    fakes::FakeZone zone = fakes::Utc();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    PhasedClocks clocks;
    rtl::ScopedClockSource clocksInstalled{clocks};
    timeserver::ScriptedTimeServer server{timeserver::Script().Close()};
    Options o;
    o.port = server.Port();
    constexpr std::int64_t kSecondNs = 1'000'000'000;
    constexpr std::int64_t kStart = 1'811'808'000LL;  // 2027-06-01 00:00:00 UTC
    for (std::int64_t phaseMs = 0; phaseMs < 1000; phaseMs += 37) {
        for (const std::int64_t serverAheadSeconds : {std::int64_t{0}, std::int64_t{3}}) {
            SCOPED_TRACE("phase " + std::to_string(phaseMs) + " ms, server ahead " +
                         std::to_string(serverAheadSeconds) + " s");
            // The count is read at our time kStart + phase, 2 ms before the answer is in.
            clocks.now = kStart * kSecondNs + phaseMs * 1'000'000;
            const std::int64_t serverNs = clocks.now - 2'000'000 + serverAheadSeconds * kSecondNs;
            server.Push(timeserver::CountThenClose(static_cast<std::uint32_t>(serverNs / kSecondNs + 2'208'988'800LL)));
            const HostOutcome h = QueryHost("127.0.0.1", o);
            ASSERT_TRUE(h.answer) << h.failure.message;
            const CheckResult r = CheckHostOutcome(h, {0.5, 1.5}, Protocol::TimeTcp);
            EXPECT_EQ(r.state, serverAheadSeconds == 0 ? CheckState::Ok : CheckState::Critical) << r.line;
        }
    }
}

TEST(WorseState, CriticalThenWarningThenUnknownThenOk) {
    const CheckState order[] = {CheckState::Ok, CheckState::Unknown, CheckState::Warning, CheckState::Critical};
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) EXPECT_EQ(WorseState(order[a], order[b]), order[std::max(a, b)]);
    }
}

// Hosts that finish in reverse order still come out in the order given, and no more than
// jobs queries ever run at once.
TEST(QueryAll, DeliversInOrderWithinTheBound) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 24; ++i) hosts.push_back("h" + std::to_string(i));
    for (const unsigned jobs : {1u, 4u, 64u}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::vector<std::string> delivered;
        QueryAll(
            hosts, jobs,
            [&](const std::string& host) {
                const int now = ++running;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                const int index = std::stoi(host.substr(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(24 - index));
                --running;
                HostOutcome o;
                o.host = host;
                return o;
            },
            [&](std::size_t i, const HostOutcome& o) {
                EXPECT_EQ(o.host, hosts[i]);
                delivered.push_back(o.host);
            });
        EXPECT_EQ(delivered, hosts);
        EXPECT_LE(most.load(), static_cast<int>(jobs));
        EXPECT_GE(most.load(), 1);
    }
}

}  // namespace
