#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cli/CheckMode.h"
#include "cli/HostQuery.h"

using namespace cli;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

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
    r.datetime = count == 0 ? 0.0 : r.system + differenceSeconds * kSecond;
    o.answer = r;
    return o;
}

HostOutcome Failure(const char* className, const char* message, std::optional<std::int32_t> code = std::nullopt) {
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 3737;
    o.seconds = 0.25;
    o.failure = {o.host, o.port, className, message, code, {}};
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

// The size of the difference counts, either way; a difference equal to a threshold is
// still within it, as check_time has it.
INSTANTIATE_TEST_SUITE_P(
    Table, Check,
    ::testing::Values(
        CheckCase{"Ok",
                  Answer(0.5),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - 0.500 second time difference (server 127.0.0.1, port 3737)"
                  "|offset=0.500s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"AtTheWarningThreshold",
                  Answer(2.0),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - 2.000 second time difference (server 127.0.0.1, port 3737)"
                  "|offset=2.000s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"WarningBehind",
                  Answer(-2.5),
                  {2.0, 5.0},
                  CheckState::Warning,
                  "TIME WARNING - -2.500 second time difference (server 127.0.0.1, port 3737)"
                  "|offset=-2.500s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"CriticalWithFractions",
                  Answer(0.75),
                  {0.25, 0.5},
                  CheckState::Critical,
                  "TIME CRITICAL - 0.750 second time difference (server 127.0.0.1, port 3737)"
                  "|offset=0.750s;0.25;0.5;; time=0.250000s;;;0;\n"},
        CheckCase{"NoThresholds",
                  Answer(-1000.0),
                  {},
                  CheckState::Ok,
                  "TIME OK - -1000.000 second time difference (server 127.0.0.1, port 3737)"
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
