/*
 * Pins down the one-line verdict of check mode and the helpers for several hosts. Made-up
 * HostOutcome values go through CheckHostOutcome with a pair of thresholds, and the table compares
 * both the state and the whole text, final newline included. One test goes the longer way, from a
 * scripted server through QueryHost under fake clocks to the same function. The others cover the
 * line for bad options, the ranking of states, and QueryAll, which may run queries side by side
 * yet has to deliver them in host order.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cli/CheckMode.h"
#include "cli/CliReport.h"
#include "core/measure/FailureCause.h"
#include "cli/HostQuery.h"
#include "core/base/rtl/Clocks.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedTimeServer.h"

using namespace cli;

namespace {

// One second as a fraction of a day, the unit in which the report holds datetime and system.
constexpr double kSecond = 1.0 / 86400.0;

// An answer whose difference is differenceSeconds: the middle of the server's whole second
// (its count, 2013-04-08 00:00:00 UTC, half a second on) stands that far from our clock when
// the count came, as the query recorded it.
HostOutcome Answer(double differenceSeconds, std::uint32_t count = 3574368000u) {
    // A positive difference puts the server ahead. For 2.5 our clock is set to the count plus 0.5
    // - 2.5, two seconds before the count, while the middle of the server's second is half a
    // second after it.
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 3737;
    o.seconds = 0.25;
    QueryReport r;
    r.host = o.host;
    r.port = o.port;
    r.count = count;
    // This is 3'574'368'000 less the 2'208'988'800 seconds from 1900 to 1970. It and day 41372 are
    // fixed for the default count, so a different count other than 0 would need both changed.
    constexpr double kCountUnixSeconds = 1'365'379'200.0;
    r.datetime = count == 0 ? 0.0 : 41372.0;
    r.system = 41372.0 + (0.5 - differenceSeconds) * kSecond;
    // Near 1.4e18 a double moves in steps of 256 ns, well below the microsecond to which the
    // performance data prints the offset.
    r.receivedUnixNs = std::llround((kCountUnixSeconds + 0.5 - differenceSeconds) * 1e9);
    o.answer = r;
    return o;
}

// A resolver code in the words of the system underneath, as a clause.
std::string SystemWords(std::int32_t code) {
    std::string words = sources::SocketErrorWords(code);
    // tolower is undefined for a negative char, hence the cast. The words can differ between
    // systems, so the NameNotFound row builds its expected line with this function instead of
    // fixed text.
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

// Leaves answer and ntp unset, so failure is all the check has to go on. The port is 3737 whatever
// the protocol, which is why the NTP and NTS failure rows expect 3737 and not 123.
HostOutcome Failure(sources::FailureCause cause, const char* className, const char* message,
                    std::optional<std::int32_t> code = std::nullopt,
                    sources::ServerProtocol protocol = sources::ServerProtocol::TimeProtocol) {
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 3737;
    o.protocol = protocol;
    o.seconds = 0.25;
    o.failure.host = o.host;
    o.failure.port = o.port;
    o.failure.cause = cause;
    o.failure.className = className;
    o.failure.message = message;
    o.failure.lastError = code;
    return o;
}

HostOutcome NtpAnswer(double offsetSeconds, sources::ServerProtocol protocol = sources::ServerProtocol::Sntp) {
    HostOutcome o;
    o.host = "127.0.0.1";
    o.port = 123;
    o.protocol = protocol;
    o.seconds = 0.25;
    SntpReport r;
    r.host = o.host;
    r.port = o.port;
    // An offset of 61.5 becomes 61'500'000'000 ns, and the delay below, 250'000 ns, is printed as
    // 0.000250 secs.
    r.result.offsetNs = static_cast<std::int64_t>(offsetSeconds * 1e9);
    r.result.delayNs = 250'000;
    r.result.stratum = 2;
    // True for Nts alone, which puts "authenticated" after the stratum in the NtsOffset row; the
    // NtpOffset row has no such word.
    r.authenticated = protocol == sources::ServerProtocol::Nts;
    o.ntp = r;
    return o;
}

// One row of the table. thresholds holds the warning limit and then the critical one, in seconds,
// the same order in which they follow the offset in line. name becomes part of the test's name, so
// gtest needs it unique and made of letters, digits or underscores.
struct CheckCase {
    const char* name;
    HostOutcome outcome;
    Thresholds thresholds;
    CheckState state;
    std::string line;
};

// The rows run under the suite name Table/Check. The plain TEST(Check, ...) cases further down
// have ::testing::Test as their fixture and form a suite of their own, as gtest does not allow two
// fixtures in one suite.
class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, GivesTheVerdictAndItsStatusLine) {
    const CheckCase& c = GetParam();
    // For Answer(-3.0) with {2, 5} the size is 3.0, and less 0.5 it is 2.5: over 2 but not over 5,
    // so Warning. Answer(2.5) leaves exactly 2.0 and stays Ok, while Answer(1.25) with {0.25, 0.5}
    // leaves 0.75 and is Critical. The sign is dropped for the verdict only; the text keeps it.
    const CheckResult r = CheckHostOutcome(c.outcome, c.thresholds);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.line, c.line);
}

using sources::FailureCause;
using sources::ServerProtocol;

// The size of the offset counts, either way, less the half second a whole-second count
// cannot tell; what is left equal to a threshold is still within it, as check_time has it.
INSTANTIATE_TEST_SUITE_P(
    Table, Check,
    ::testing::Values(
        CheckCase{"Ok",
                  Answer(0.5),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - Offset 0.500 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=0.500000s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"AtTheWarningThreshold",
                  Answer(2.5),
                  {2.0, 5.0},
                  CheckState::Ok,
                  "TIME OK - Offset 2.500 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=2.500000s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"WarningBehind",
                  Answer(-3.0),
                  {2.0, 5.0},
                  CheckState::Warning,
                  "TIME WARNING - Offset -3.000 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=-3.000000s;2;5;; time=0.250000s;;;0;\n"},
        CheckCase{"CriticalWithFractions",
                  Answer(1.25),
                  {0.25, 0.5},
                  CheckState::Critical,
                  "TIME CRITICAL - Offset 1.250 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=1.250000s;0.25;0.5;; time=0.250000s;;;0;\n"},
        CheckCase{"HalfASecondIsWithinTheCountsOwnError",
                  Answer(-0.5),
                  {0.0, 0.25},
                  CheckState::Ok,
                  "TIME OK - Offset -0.500 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=-0.500000s;0;0.25;; time=0.250000s;;;0;\n"},
        // The default thresholds (those of check_ntp_time) alarm for a server far off.
        CheckCase{"DefaultThresholdsAlarm",
                  Answer(-1000.0),
                  {60.0, 120.0},
                  CheckState::Critical,
                  "TIME CRITICAL - Offset -1000.000 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=-1000.000000s;60;120;; time=0.250000s;;;0;\n"},
        CheckCase{"DefaultThresholdsWarn",
                  Answer(90.0),
                  {60.0, 120.0},
                  CheckState::Warning,
                  "TIME WARNING - Offset 90.000 secs, within 0.500 secs (127.0.0.1:3737)"
                  "|offset=90.000000s;60;120;; time=0.250000s;;;0;\n"},
        CheckCase{"NoTime",
                  Answer(0.0, 0),
                  {2.0, 5.0},
                  CheckState::Critical,
                  "TIME CRITICAL - 127.0.0.1:3737: the server sent no time (a count of 0)"
                  "|time=0.250000s;;;0;\n"},
        CheckCase{"Silent",
                  Failure(FailureCause::NoAnswer, "EIdReadTimeout", "Read timed out."),
                  {2.0, 5.0},
                  CheckState::Critical,
                  "TIME CRITICAL - 127.0.0.1:3737: no answer (read timed out)|time=0.250000s;;;0;\n"},
        CheckCase{
            "ConnectTimedOut",
            Failure(FailureCause::NoAnswer, "EIdSocketError", "Socket Error # 10060\r\nConnection timed out.", 10060),
            {60.0, 120.0},
            CheckState::Critical,
            "TIME CRITICAL - 127.0.0.1:3737: connection timed out (socket error 10060)|time=0.250000s;;;0;\n"},
        // check_time: a port that refuses is UNKNOWN; check_ntp_time: CRITICAL.
        CheckCase{
            "Refused",
            Failure(FailureCause::Refused, "EIdSocketError", "Socket Error # 10061\r\nConnection refused.", 10061),
            {60.0, 120.0},
            CheckState::Unknown,
            "TIME UNKNOWN - 127.0.0.1:3737: connection refused (socket error 10061)|time=0.250000s;;;0;\n"},
        CheckCase{"ClosedBeforeTheCount",
                  Failure(FailureCause::NoTime, "EIdConnClosedGracefully", "Connection Closed Gracefully."),
                  {60.0, 120.0},
                  CheckState::Unknown,
                  "TIME UNKNOWN - 127.0.0.1:3737: the server closed the connection without sending the time"
                  "|time=0.250000s;;;0;\n"},
        CheckCase{"NtpOffset",
                  NtpAnswer(61.5),
                  {60.0, 120.0},
                  CheckState::Warning,
                  "NTP WARNING - Offset 61.500000 secs, delay 0.000250 secs, stratum 2 (127.0.0.1:123)"
                  "|offset=61.500000s;60;120;; time=0.250000s;;;0;\n"},
        CheckCase{"NtsOffset",
                  NtpAnswer(-0.001, ServerProtocol::Nts),
                  {60.0, 120.0},
                  CheckState::Ok,
                  "NTS OK - Offset -0.001000 secs, delay 0.000250 secs, stratum 2, authenticated (127.0.0.1:123)"
                  "|offset=-0.001000s;60;120;; time=0.250000s;;;0;\n"},
        // An answer to an NTS host that was not authenticated is no NTS answer: never "NTS OK".
        CheckCase{"NtsAnswerNotAuthenticated",
                  [] {
                      // NtpAnswer sets authenticated for Nts, so it is cleared afterwards. That
                      // flag is all that separates this row from NtsOffset, yet the verdict goes
                      // from Ok to Critical and the offset leaves the performance data.
                      HostOutcome o = NtpAnswer(-0.001, ServerProtocol::Nts);
                      o.ntp->authenticated = false;
                      return o;
                  }(),
                  {60.0, 120.0},
                  CheckState::Critical,
                  "NTS CRITICAL - 127.0.0.1:123: the answer was not authenticated|time=0.250000s;;;0;\n"},
        CheckCase{"NtpRefused",
                  Failure(FailureCause::Refused, "EIdSocketError", "", 10061, ServerProtocol::Sntp),
                  {60.0, 120.0},
                  CheckState::Critical,
                  "NTP CRITICAL - 127.0.0.1:3737: connection refused (socket error 10061)|time=0.250000s;;;0;\n"},
        // Leap 3 whatever the stratum: not synchronised, as check_ntp_time says.
        CheckCase{"NtpNotSynchronised",
                  Failure(FailureCause::NotSynchronised, "ESntpNotSynchronised",
                          "The time server's clock is not synchronised (leap indicator 3).", std::nullopt,
                          ServerProtocol::Sntp),
                  {60.0, 120.0},
                  CheckState::Critical,
                  "NTP CRITICAL - 127.0.0.1:3737: the time server's clock is not synchronised (leap indicator 3)"
                  "|time=0.250000s;;;0;\n"},
        CheckCase{"NtsNotAuthenticated",
                  Failure(FailureCause::NotAuthenticated, "ENtsBadAnswer", "No usable NTS answer.", std::nullopt,
                          ServerProtocol::Nts),
                  {60.0, 120.0},
                  CheckState::Critical,
                  "NTS CRITICAL - 127.0.0.1:3737: no usable NTS answer|time=0.250000s;;;0;\n"},
        CheckCase{"NameNotFound",
                  Failure(FailureCause::NoSuchHost, "EIdSocketError", "", 11001, ServerProtocol::Sntp),
                  {60.0, 120.0},
                  CheckState::Unknown,
                  "NTP UNKNOWN - 127.0.0.1:3737: " + SystemWords(11001) +
                      " (socket error 11001)"
                      "|time=0.250000s;;;0;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host text with a newline or a '|' cannot forge a second status line or split the
// performance data.
TEST(Check, HostTextCannotForgeALineOrSplitThePerfdata) {
    HostOutcome o = Answer(0.0);
    o.host = "h\nTIME OK - forged|offset=0s";
    const CheckResult r = CheckHostOutcome(o, {1.0, 2.0});
    // find gives the first newline, so a match with the last index shows both that the line ends
    // in one and that it has no other.
    EXPECT_EQ(r.line.find('\n'), r.line.size() - 1) << r.line;
    // The one bar left is the one that starts the performance data.
    EXPECT_EQ(std::count(r.line.begin(), r.line.end(), '|'), 1) << r.line;
    EXPECT_NE(r.line.find("(h\\x0ATIME OK - forged\\x7Coffset=0s:3737)"), std::string::npos) << r.line;
    o = Failure(FailureCause::NoSuchHost, "EIdSocketError", "Socket Error # 11001\r\nHost not found.", 11001,
                sources::ServerProtocol::Sntp);
    // Replaces o.host only; o.failure.host keeps 127.0.0.1. The message has a line break of its
    // own, and the escape byte begins a sequence that a terminal would obey.
    o.host = "a|b\x1b[2J";
    const CheckResult f = CheckHostOutcome(o, {60.0, 120.0});
    EXPECT_EQ(std::count(f.line.begin(), f.line.end(), '|'), 1) << f.line;
    EXPECT_EQ(f.line.find('\x1b'), std::string::npos) << f.line;
}

// A usage error's line: the service of the options, and a value with a newline or a '|'
// cannot forge a second status line or start the performance data.
TEST(Check, AUsageErrorIsOneUnknownLineOfTheServiceAsked) {
    ParseResult parsed = ParseOptions({"--check", "-w", "1\nNTP OK - fake|offset=0s", "127.0.0.1"});
    // On an error options is empty, so UsageErrorLine has to take the service and the message from
    // what else parsed holds.
    ASSERT_FALSE(parsed.options);
    const std::string line = UsageErrorLine(parsed);
    EXPECT_EQ(line,
              "TIME UNKNOWN - usage error: bad warning threshold: '1\\x0ANTP OK - fake\\x7Coffset=0s' (seconds, 0 "
              "or more)\n");
    parsed = ParseOptions({"--check", "--nts", "ntp://127.0.0.1:12300"});
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(UsageErrorLine(parsed).rfind("NTS UNKNOWN - usage error: --nts asks with NTS, but ", 0), 0u)
        << UsageErrorLine(parsed);
    // -n stands before the bad port, and the line names NTP although the parse as a whole fails.
    parsed = ParseOptions({"--check", "-n", "-o", "x", "h"});
    EXPECT_EQ(UsageErrorLine(parsed), "NTP UNKNOWN - usage error: bad port: 'x' (1 to 65535)\n");
}

// A correct Time Protocol server sends the second it is in, truncated. Whatever the phase
// of our clock within that second, the check never warns, even with a warning at half a
// second; a server three seconds off is critical at every phase. The real-time clock is a
// fake, so every phase is exact.
class PhasedClocks : public rtl::ClockSource {
public:
    // Stands still until the test sets now, so a query sees one exact wall time however long it
    // really takes.
    std::int64_t RealTimeNs() override { return now; }
    std::int64_t MonotonicNs() override { return monotonic += 2'000'000; }  // each reading 2 ms on
    bool SharesSystemStamps() const override { return false; }
    std::int64_t now = 0;
    std::int64_t monotonic = 0;
};

TEST(Check, ACorrectWholeSecondServerNeverWarnsAtAnyPhase) {
    // zone and clocks are declared before the guards that install them. Locals are destroyed in
    // reverse order, so each source outlives its guard.
    fakes::FakeZone zone = fakes::Utc();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    PhasedClocks clocks;
    rtl::ScopedClockSource clocksInstalled{clocks};
    timeserver::ScriptedTimeServer server{timeserver::Script().Close()};
    Options o;
    // The address asked in the loop is built from o, so the scripted server's port has to be in it
    // by then.
    o.port = server.Port();
    constexpr std::int64_t kSecondNs = 1'000'000'000;
    constexpr std::int64_t kStart = 1'811'808'000LL;  // 2027-06-01 00:00:00 UTC
    // Gives 28 phases from 0 to 999 ms, as 27 * 37 is 999, and each is tried with a correct server
    // and with one 3 s ahead.
    for (std::int64_t phaseMs = 0; phaseMs < 1000; phaseMs += 37) {
        for (const std::int64_t serverAheadSeconds : {std::int64_t{0}, std::int64_t{3}}) {
            SCOPED_TRACE("phase " + std::to_string(phaseMs) + " ms, server ahead " +
                         std::to_string(serverAheadSeconds) + " s");
            // The count is read at our time kStart + phase, 2 ms before the answer is in.
            clocks.now = kStart * kSecondNs + phaseMs * 1'000'000;
            // At phase 0 the correct server stands 2 ms before kStart, so its count is the second
            // before. The middle of that second is 0.5 s behind our clock, the largest difference
            // a correct server reaches here; at phase 37 ms the middle is 0.463 s ahead instead.
            const std::int64_t serverNs = clocks.now - 2'000'000 + serverAheadSeconds * kSecondNs;
            // The integer division drops the fraction, which is the truncation under test, and the
            // added seconds move the origin from 1970 to 1900. The sum is about 4.02e9 and still
            // fits in 32 bits.
            server.Push(timeserver::CountThenClose(static_cast<std::uint32_t>(serverNs / kSecondNs + 2'208'988'800LL)));
            const HostOutcome h = QueryHost(AddressOf("127.0.0.1", o), o);
            ASSERT_TRUE(h.answer) << h.failure.message;
            const CheckResult r = CheckHostOutcome(h, {0.5, 1.5});
            // With the server 3 s ahead the difference runs from 2.5 to 3.463 s. Less the half
            // second that is at least 2.0, above the critical 1.5 at every phase.
            EXPECT_EQ(r.state, serverAheadSeconds == 0 ? CheckState::Ok : CheckState::Critical) << r.line;
        }
    }
}

TEST(WorseState, CriticalThenWarningThenUnknownThenOk) {
    // Listed from mildest to worst, so the worse of two states is the one with the larger index.
    // The loops take all 16 pairs, which covers both argument orders and equal states.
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
    // One job makes the queries take turns, four make hosts wait for a free place, and 64 is more
    // than the 24 hosts there are.
    for (const unsigned jobs : {1u, 4u, 64u}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        // A plain vector without a lock: the test relies on deliveries not overlapping and on
        // QueryAll returning only after the last one.
        std::vector<std::string> delivered;
        QueryAll(
            hosts.size(), jobs,
            [&](std::size_t i) {
                const std::string& host = hosts[i];
                const int now = ++running;
                // Raises most to now without overwriting a larger value from another thread. A
                // failed exchange loads the current value into seen, so the loop goes on only
                // while now is still larger.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                const int index = std::stoi(host.substr(1));
                // h0 sleeps 24 ms and h23 only 1 ms, so with many jobs later hosts tend to finish
                // first and their results have to be held back until the earlier ones are in.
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
        // Shows that the counting ran at all. Real overlap is not demanded, since that depends on
        // how the threads are scheduled.
        EXPECT_GE(most.load(), 1);
    }
}

}  // namespace
