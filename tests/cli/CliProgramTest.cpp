// sarnovik-cli as a user runs it: a child process against the scripted loopback server.
// Every child first drops the right to set the time, so no run can change the clock.

#include <gtest/gtest.h>
#include <poll.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"
#include "tests/support/ChildGuard.h"
#include "tests/support/NetworkIsolation.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/SyncOutcomeCases.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

using clitest::ChildLimit;
using clitest::CliRun;
using clitest::FirstLine;
using clitest::Lines;
using clitest::RunCli;
using clitest::RunProgram;
using timeserver::CountThenClose;
using timeserver::RefusedPort;
using timeserver::Script;
using timeserver::ScriptedTimeServer;
using timeserver::ScriptedUdpServer;

std::string Port(const ScriptedTimeServer& s) { return std::to_string(s.Port()); }

constexpr std::uint32_t k20130408 = 3574368000u;      // 2013-04-08 00:00:00 UTC
constexpr std::uint32_t kSecondAddress = 0x7F000002;  // 127.0.0.2

// The loopback servers every row may name: @P a good server on 127.0.0.1 and a silent one
// on 127.0.0.2 at the same port (127.0.0.3 refuses there), @Z one that sends a count of 0,
// @E one that closes after two bytes, @R a port that refuses. Over UDP: @N an NTP server
// 1.5 s ahead of this clock, @K one that answers with a kiss-o'-death RATE, @S a silent
// one, @U a Time Protocol server.
class CliTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        good_ = new ScriptedTimeServer(CountThenClose(k20130408));
        silent_ = new ScriptedTimeServer(Script().StaySilent(), kSecondAddress, good_->Port());
        zero_ = new ScriptedTimeServer(CountThenClose(0));
        early_ = new ScriptedTimeServer(Script().Send({0xD5, 0x0C}).Close());
        refused_ = new RefusedPort();
        ntp_ = new ScriptedUdpServer({timeserver::NtpAnswer(1'500'000'000)});
        kiss_ = new ScriptedUdpServer({timeserver::KissOfDeath("RATE")});
        silentUdp_ = new ScriptedUdpServer({});
        udpTime_ = new ScriptedUdpServer({timeserver::CountReply(k20130408)});
    }
    static void TearDownTestSuite() {
        delete good_;
        delete silent_;
        delete zero_;
        delete early_;
        delete refused_;
        delete ntp_;
        delete kiss_;
        delete silentUdp_;
        delete udpTime_;
    }

    static std::string Expand(std::string text) {
        const std::pair<const char*, std::uint16_t> ports[] = {
            {"@P", good_->Port()}, {"@Z", zero_->Port()}, {"@E", early_->Port()},     {"@R", refused_->Port()},
            {"@N", ntp_->Port()},  {"@K", kiss_->Port()}, {"@S", silentUdp_->Port()}, {"@U", udpTime_->Port()}};
        for (const auto& [mark, port] : ports) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, 2, std::to_string(port));
            }
        }
        return text;
    }
    static std::vector<std::string> Expand(std::vector<std::string> args) {
        for (auto& a : args) a = Expand(a);
        return args;
    }

    static ScriptedTimeServer* good_;
    static ScriptedTimeServer* silent_;
    static ScriptedTimeServer* zero_;
    static ScriptedTimeServer* early_;
    static RefusedPort* refused_;
    static ScriptedUdpServer* ntp_;
    static ScriptedUdpServer* kiss_;
    static ScriptedUdpServer* silentUdp_;
    static ScriptedUdpServer* udpTime_;
};
ScriptedTimeServer* CliTable::good_ = nullptr;
ScriptedTimeServer* CliTable::silent_ = nullptr;
ScriptedTimeServer* CliTable::zero_ = nullptr;
ScriptedTimeServer* CliTable::early_ = nullptr;
RefusedPort* CliTable::refused_ = nullptr;
ScriptedUdpServer* CliTable::ntp_ = nullptr;
ScriptedUdpServer* CliTable::kiss_ = nullptr;
ScriptedUdpServer* CliTable::silentUdp_ = nullptr;
ScriptedUdpServer* CliTable::udpTime_ = nullptr;

struct Row {
    std::vector<std::string> args;
    int exitCode;
    bool onStderr;          // where the first line is
    const char* firstLine;  // the line starts so
};

// The command line's contract, row by row: arguments, exit code, first line.
const Row kRows[] = {
    // Usage errors: exit 2, one line on what is wrong, nothing asked of any server.
    {{}, 2, true, "sarnovik-cli: no HOST given"},
    {{"-o", "x", "h"}, 2, true, "sarnovik-cli: bad port: 'x' (1 to 65535)"},
    {{"-o0", "127.0.0.1"}, 2, true, "sarnovik-cli: bad port: '0' (1 to 65535)"},
    {{"--port=65536", "127.0.0.1"}, 2, true, "sarnovik-cli: bad port: '65536'"},
    {{"--bogus", "h"}, 2, true, "sarnovik-cli: unknown option: --bogus"},
    {{"-pt", "h"}, 2, true, "sarnovik-cli: unknown option: -t"},
    {{"127.0.0.1", "-o"}, 2, true, "sarnovik-cli: -o needs a port number"},
    {{"--json=1", "h"}, 2, true, "sarnovik-cli: --json takes no value"},
    {{""}, 2, true, "sarnovik-cli: empty HOST"},
    {{"0127.0.0.1"}, 2, true, "sarnovik-cli: '0127.0.0.1' is not an IPv4 address"},
    {{"-o@P", "127.0.0.1", "0010.0.0.1"}, 2, true, "sarnovik-cli: '0010.0.0.1' is not an IPv4 address"},
    {{"2130706433"}, 2, true, "sarnovik-cli: '2130706433' is not an IPv4 address"},
    {{"--timeout", "-5", "127.0.0.1"}, 2, true, "sarnovik-cli: bad timeout: '-5'"},
    {{"--connect-timeout", "x", "127.0.0.1"}, 2, true, "sarnovik-cli: bad connect timeout: 'x'"},
    {{"--base-date", "1e300", "-o@P", "127.0.0.1"}, 2, true, "sarnovik-cli: bad base date: '1e300'"},
    {{"-s", "--max-step", "-2", "127.0.0.1"}, 2, true, "sarnovik-cli: bad step bound: '-2'"},
    {{"--max-step", "2", "127.0.0.1"}, 2, true, "sarnovik-cli: --max-step is for --sync only"},
    // Every scheme but ntp:// and nts://, with a port or without, and a bracket without its
    // pair: usage errors that list the forms, never a name sent to the resolver.
    {{"http://127.0.0.1"},
     2,
     true,
     "sarnovik-cli: bad HOST: 'http://127.0.0.1': ntp:// and nts:// are the only schemes (forms: host, host:port, "
     "IPv6, [IPv6], [IPv6]:port, ntp://host[:port], nts://host[:port]; ports 1 to 65535)"},
    {{"http://example.org:80"}, 2, true, "sarnovik-cli: bad HOST: 'http://example.org:80': ntp:// and nts:// are"},
    {{"[::1"}, 2, true, "sarnovik-cli: bad HOST: '[::1': a bracket without its pair (forms: "},
    {{"-c", "5", "127.0.0.1"}, 2, true, "sarnovik-cli: -c is for --check only"},
    // In check mode a usage error is UNKNOWN, on a status line, as monitoring systems expect.
    {{"--check", "-w", "x", "127.0.0.1"}, 3, false, "TIME UNKNOWN - usage error: bad warning threshold: 'x'"},
    {{"--check", "-n", "--bogus", "127.0.0.1"}, 3, false, "NTP UNKNOWN - usage error: unknown option: --bogus"},
    {{"--check", "-w", "2", "-c", "1", "-H", "127.0.0.1"},
     3,
     false,
     "TIME UNKNOWN - usage error: the warning threshold (2 s) is above the critical one (1 s)"},
    {{"-j", "0", "127.0.0.1"}, 2, true, "sarnovik-cli: bad job count: '0'"},
    // --nts is authentication asked for: a host it cannot authenticate is a usage error, and
    // in check mode an UNKNOWN of the NTS service, never an "NTS OK" of a plain answer.
    {{"--nts", "ntp://127.0.0.1:@N"},
     2,
     true,
     "sarnovik-cli: --nts asks with NTS, but 'ntp://127.0.0.1:@N' names SNTP (ntp://): write nts://HOST, or leave "
     "the scheme out"},
    {{"--nts", "--ca-file", "ca.crt", "ntp://127.0.0.1:@N"}, 2, true, "sarnovik-cli: --nts asks with NTS, but "},
    {{"--nts", "-u", "127.0.0.1"}, 2, true, "sarnovik-cli: --nts does not go with -n or -u"},
    {{"--nts", "--check", "ntp://127.0.0.1:@N"},
     3,
     false,
     "NTS UNKNOWN - usage error: --nts asks with NTS, but 'ntp://127.0.0.1:@N' names SNTP"},
    {{"--check", "--nts", "-u", "127.0.0.1"}, 3, false, "NTS UNKNOWN - usage error: --nts does not go with -n or -u"},
    {{"--require-auth", "nts://127.0.0.1"}, 2, true, "sarnovik-cli: --require-auth is for --sync only"},
    {{"-nu", "127.0.0.1"}, 2, true, "sarnovik-cli: -n (SNTP) and -u (the Time Protocol over UDP) do not go together"},
    {{"--ntp", "--base-date", "3", "127.0.0.1"},
     2,
     true,
     "sarnovik-cli: --base-date is for the Time Protocol, not for -n"},
    {{"--help"}, 0, false, "Usage: sarnovik-cli [options] HOST..."},
    {{"--version"}, 0, false, "sarnovik-cli 1.0.20130408"},
    // One host: one line that starts with the server as HOST:PORT, or one JSON object; a
    // failure the same way on standard error.
    {{"-o@P", "127.0.0.1"}, 0, false, "127.0.0.1:@P: 2013-04-08T00:00:00+00:00, difference -"},
    {{"-l", "-o@P", "127.0.0.1"}, 0, false, "Server:       127.0.0.1:@P, Time Protocol"},
    {{"--json", "-o", "@P", "localhost"},
     0,
     false,
     "{\"host\":\"localhost\",\"port\":@P,\"count\":3574368000,\"datetime\":41372.0,\"round_trip_delay_ms\":"},
    {{"-o@Z", "127.0.0.1"}, 1, true, "127.0.0.1:@Z: the server sent no time (a count of 0)"},
    {{"--json", "-o@Z", "127.0.0.1"},
     1,
     false,
     "{\"host\":\"127.0.0.1\",\"port\":@Z,\"count\":0,\"round_trip_delay_ms\":"},
    {{"-o@E", "127.0.0.1"}, 1, true, "127.0.0.1:@E: the server closed the connection without sending the time"},
    {{"-o@R", "127.0.0.1"}, 1, true, "127.0.0.1:@R: connection refused (socket error 10061)"},
    {{"--timeout=150", "-o@P", "127.0.0.2"}, 1, true, "127.0.0.2:@P: no answer (read timed out)"},
    // The window's address forms: a port in the HOST wins; ntp:// asks with SNTP.
    {{"127.0.0.1:@P"}, 0, false, "127.0.0.1:@P: 2013-04-08T00:00:00+00:00, difference -"},
    {{"-o", "9", "127.0.0.1:@R"}, 1, true, "127.0.0.1:@R: connection refused (socket error 10061)"},
    {{"ntp://127.0.0.1:@N"}, 0, false, "127.0.0.1:@N: 20"},
    {{"-l", "ntp://127.0.0.1:@N"}, 0, false, "Server:       127.0.0.1:@N, SNTP"},
    // SNTP: offset and delay in milliseconds; a kiss-o'-death said plainly; silence.
    {{"-n", "-o@N", "127.0.0.1"}, 0, false, "127.0.0.1:@N: 20"},
    {{"--json", "--ntp", "-o@N", "127.0.0.1"},
     0,
     false,
     "{\"host\":\"127.0.0.1\",\"port\":@N,\"server\":\"127.0.0.1:@N\",\"offset_ms\":1"},
    {{"-n", "-o@K", "127.0.0.1"}, 1, true, "127.0.0.1:@K: the server asks us to slow down (kiss-o'-death RATE)"},
    {{"--json", "-n", "-o@K", "127.0.0.1"},
     1,
     false,
     "{\"host\":\"127.0.0.1\",\"port\":@K,\"cause\":\"kiss-o-death\",\"message\":\"the server asks us to slow down "
     "(kiss-o'-death RATE)\",\"kiss_code\":\"RATE\"}"},
    {{"-n", "--timeout=150", "-o@S", "127.0.0.1"}, 1, true, "127.0.0.1:@S: no answer (read timed out)"},
    {{"--json", "-n", "--timeout=150", "127.0.0.3"}, 1, false, "{\"host\":\"127.0.0.3\",\"port\":123,"},
    {{"-n", "-o@N", "127.0.0.1", "localhost"}, 0, false, "127.0.0.1:@N: 20"},
    // The Time Protocol over UDP: the fields of TCP.
    {{"-u", "-o@U", "127.0.0.1"}, 0, false, "127.0.0.1:@U: 2013-04-08T00:00:00+00:00, difference -"},
    {{"--json", "--udp", "-o@U", "127.0.0.1"},
     0,
     false,
     "{\"host\":\"127.0.0.1\",\"port\":@U,\"count\":3574368000,\"datetime\":41372.0,\"round_trip_delay_ms\":"},
    {{"--json", "-u", "--timeout=150", "127.0.0.3"}, 1, false, "{\"host\":\"127.0.0.3\",\"port\":37,"},
    {{"-u", "--timeout=150", "-o@S", "127.0.0.1"}, 1, true, "127.0.0.1:@S: no answer (read timed out)"},
    // rdate's -ps: what the server sent is printed, then the clock is tried (and refused here).
    {{"-ps", "-o@P", "127.0.0.1"}, 3, false, "127.0.0.1:@P: 2013-04-08T00:00:00+00:00, difference -"},
    {{"-s", "--json", "-o@Z", "127.0.0.1"},
     3,
     false,
     "{\"host\":\"127.0.0.1\",\"port\":@Z,\"count\":0,\"round_trip_delay_ms\":"},
    {{"-nps", "-o@N", "127.0.0.1"}, 3, false, "127.0.0.1:@N: 20"},
    {{"-ups", "-o@U", "127.0.0.1"}, 3, false, "127.0.0.1:@U: 2013-04-08T00:00:00+00:00, difference -"},
    // Check mode: the plugin's status line and exit code. Without -w and -c the thresholds
    // are check_ntp_time's (60 and 120 s): a count from 2013 is CRITICAL.
    {{"--check", "-w", "2", "-c", "5.5", "-o@P", "127.0.0.1"}, 2, false, "TIME CRITICAL - Offset -"},
    {{"--check", "-o@P", "127.0.0.1"}, 2, false, "TIME CRITICAL - Offset -"},
    {{"--check", "-o@P", "-H", "127.0.0.1"}, 2, false, "TIME CRITICAL - Offset -"},
    {{"--check", "-o@Z", "127.0.0.1"},
     2,
     false,
     "TIME CRITICAL - 127.0.0.1:@Z: the server sent no time (a count of 0)"},
    {{"--check", "-o@R", "127.0.0.1"},
     3,
     false,
     "TIME UNKNOWN - 127.0.0.1:@R: connection refused (socket error 10061)"},
    {{"--check", "-o@E", "127.0.0.1"},
     3,
     false,
     "TIME UNKNOWN - 127.0.0.1:@E: the server closed the connection without sending the time|"},
    {{"--check", "--timeout", "150", "-o@P", "127.0.0.2"},
     2,
     false,
     "TIME CRITICAL - 127.0.0.2:@P: no answer (read timed out)|"},
    {{"--check", "-n", "-w", "1", "-c", "5", "-o@N", "127.0.0.1"}, 1, false, "NTP WARNING - Offset 1."},
    {{"--check", "-n", "-H", "127.0.0.1", "-o@N"}, 0, false, "NTP OK - Offset 1."},
    {{"--check", "-n", "-o@K", "127.0.0.1"},
     2,
     false,
     "NTP CRITICAL - 127.0.0.1:@K: the server asks us to slow down (kiss-o'-death RATE)|"},
    {{"--check", "-n", "--timeout=150", "-o@S", "127.0.0.1"},
     2,
     false,
     "NTP CRITICAL - 127.0.0.1:@S: no answer (read timed out)|"},
    // Several hosts: one line each, in the order given, the worst exit code.
    {{"-o@P", "127.0.0.1", "127.0.0.3"}, 1, false, "127.0.0.1:@P: 2013-04-08T00:00:00+00:00, difference -"},
    {{"-o@P", "127.0.0.1", "127.0.0.3"}, 1, true, "127.0.0.3:@P: connection refused (socket error 10061)"},
    // Several servers to set the clock from, none answering: each one's failure, then the votes.
    {{"-s", "-o@R", "127.0.0.1", "localhost"}, 1, true, "127.0.0.1:@R: connection refused (socket error 10061)"},
    {{"--check", "--timeout=150", "-o@P", "127.0.0.3", "127.0.0.2", "127.0.0.1"},
     2,
     false,
     "TIME UNKNOWN - 127.0.0.3:@P: connection refused (socket error 10061)"},
};

TEST_F(CliTable, EachRowGivesItsExitCodeAndFirstLine) {
    for (const Row& row : kRows) {
        const std::vector<std::string> args = Expand(row.args);
        std::string shown;
        for (const auto& a : args) shown += " '" + a + "'";
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, row.exitCode) << shown << "\n" << r.out << r.err;
        const std::string first = FirstLine(row.onStderr ? r.err : r.out);
        EXPECT_EQ(first.rfind(Expand(row.firstLine), 0), 0u) << shown << "\n  got: " << first;
        if (row.exitCode == 2 && row.onStderr) {  // a usage error
            EXPECT_EQ(r.out, "") << shown;
            EXPECT_EQ(Lines(r.err).size(), 2u) << shown << r.err;  // the error, then the pointer to --help
        }
    }
}

// Many hosts against a mix of good, silent and refused servers: every line a JSON object
// for its host, in the order given, whatever order the answers came in.
TEST_F(CliTable, ManyHostsGiveOneJsonLineEachInOrder) {
    std::vector<std::string> args{"--json", "--timeout", "300", "--jobs", "8", "-o", Port(*good_)};
    std::vector<std::string> hosts;
    const char* kinds[] = {"127.0.0.2", "127.0.0.1", "127.0.0.3", "localhost"};
    for (int i = 0; i < 24; ++i) hosts.push_back(kinds[i % 4]);
    args.insert(args.end(), hosts.begin(), hosts.end());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), hosts.size()) << r.out;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const auto j = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(j["host"], hosts[i]);
        if (hosts[i] == std::string("127.0.0.2")) {
            EXPECT_EQ(j["cause"], "no-answer") << lines[i];
            EXPECT_EQ(j["message"], "no answer (read timed out)") << lines[i];
        } else if (hosts[i] == std::string("127.0.0.3")) {
            EXPECT_EQ(j["cause"], "refused") << lines[i];
            EXPECT_EQ(j["last_error"], 10061) << lines[i];
        } else {
            EXPECT_EQ(j["count"], k20130408) << lines[i];
            EXPECT_EQ(j["local"], "2013-04-08T00:00:00+00:00") << lines[i];
        }
    }
}

// A host text with bytes that are not UTF-8 still gives valid JSON, the bytes replaced.
TEST(CliProgram, JsonStaysValidForAHostThatIsNotUtf8) {
    const std::string host = "bad\xff\xfe-name\xc3";
    const CliRun r = RunCli({"--json", host, "localhost"}, /*isolated=*/true);
    EXPECT_EQ(r.exitCode, 1);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
    const auto j = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(j["host"], "bad\xef\xbf\xbd\xef\xbf\xbd-name\xef\xbf\xbd");
    EXPECT_EQ(j["cause"], "no-such-host");
    EXPECT_EQ(j["last_error"], 11001);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["host"], "localhost");
}

// Each kind of failure as a script reads it: cause, one word of the documented list;
// message, one line; the code where there is one. Real servers on loopback.
TEST(CliProgram, JsonGivesTheCauseOfEachFailureKind) {
    const timeserver::RefusedPort refused;
    ScriptedTimeServer silent(Script().StaySilent());
    ScriptedTimeServer zero(CountThenClose(0));
    ScriptedTimeServer early(Script().Send({0xD5, 0x0C}).Close());
    auto leap3 = timeserver::NtpAnswer();
    leap3.leap = 3;
    auto starting = leap3;  // a daemon in its first minutes: no code, so no kiss-o'-death
    starting.stratum = 0;
    starting.referenceId = 0;
    ScriptedUdpServer kiss({timeserver::KissOfDeath("DENY")});
    ScriptedUdpServer unsynchronised({leap3});
    ScriptedUdpServer unsynchronisedAtStratum0({starting});
    ScriptedUdpServer broken({timeserver::RawReply({1, 2, 3})});
    auto port = [](std::uint16_t p) { return std::to_string(p); };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* cause;
        std::optional<int> code;
        bool isolated = false;
    };
    const Case cases[] = {
        {"refused", {"127.0.0.1:" + port(refused.Port())}, "refused", 10061},
        {"silent", {"--timeout", "150", "127.0.0.1:" + Port(silent)}, "no-answer", std::nullopt},
        {"count 0", {"127.0.0.1:" + Port(zero)}, "no-time", std::nullopt},
        {"closed early", {"127.0.0.1:" + Port(early)}, "no-time", std::nullopt},
        {"kiss-o'-death", {"ntp://127.0.0.1:" + port(kiss.Port())}, "kiss-o-death", std::nullopt},
        {"leap 3", {"ntp://127.0.0.1:" + port(unsynchronised.Port())}, "not-synchronised", std::nullopt},
        {"leap 3, stratum 0",
         {"ntp://127.0.0.1:" + port(unsynchronisedAtStratum0.Port())},
         "not-synchronised",
         std::nullopt},
        {"broken answer", {"ntp://127.0.0.1:" + port(broken.Port())}, "bad-answer", std::nullopt},
        {"unknown name", {"no-such-host.sarnovik.invalid"}, "no-such-host", 11001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = RunCli(args, c.isolated);
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["cause"], c.cause) << r.out;
        const std::string message = j["message"];
        EXPECT_FALSE(message.empty()) << r.out;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << r.out;
        if (c.code) {
            EXPECT_EQ(j["last_error"], *c.code) << r.out;
        } else {
            EXPECT_FALSE(j.contains("last_error")) << r.out;
        }
    }
}

// A name that is not known, in the resolver's own words as rdate says them; the look-up
// runs where names come from /etc/hosts alone.
TEST(CliProgram, AnUnknownNameIsSaidInTheResolversWords) {
    const CliRun r = RunCli({"no-such-host.sarnovik.invalid"}, /*isolated=*/true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "no-such-host.sarnovik.invalid:37: name or service not known (socket error 11001)\n");
}

// An IPv6 address is a host without brackets in JSON, and is shown bracketed once, and only
// with its port, everywhere else.
TEST(CliProgram, AnIPv6HostIsBracketedOnlyWithItsPort) {
    if (!timeserver::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    ScriptedTimeServer server(CountThenClose(3574368000u), timeserver::OnIPv6Loopback{});
    for (const std::vector<std::string>& forms :
         {std::vector<std::string>{"-o", Port(server), "[::1]"}, std::vector<std::string>{"-o", Port(server), "::1"},
          std::vector<std::string>{"[::1]:" + Port(server)}}) {
        SCOPED_TRACE(forms.back());
        std::vector<std::string> json = forms;
        json.push_back("--json");
        const CliRun j = RunCli(json);
        ASSERT_EQ(j.exitCode, 0) << j.out << j.err;
        EXPECT_EQ(nlohmann::json::parse(j.out)["host"], "::1");
        const CliRun text = RunCli(forms);
        EXPECT_EQ(text.out.rfind("[::1]:" + Port(server) + ": 2013-04-08T00:00:00+00:00, difference ", 0), 0u)
            << text.out;
        std::vector<std::string> check = forms;
        check.insert(check.begin(), "--check");
        const CliRun verdict = RunCli(check);
        EXPECT_NE(verdict.out.find(" ([::1]:" + Port(server) + ")|"), std::string::npos) << verdict.out;
    }
}

TEST(CliProgram, PrintsTheServersTimeAsJson) {
    ScriptedTimeServer server(CountThenClose(3574368000u));  // 2013-04-08 00:00:00 UTC
    const CliRun r = RunCli({"--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"count\":3574368000,\"datetime\":41372.0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"local\":\"2013-04-08T00:00:00+00:00\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"system\":\"20"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(CliProgram, PrintsTextByDefault) {
    ScriptedTimeServer server(CountThenClose(3574368000u));
    const CliRun r = RunCli({"--port=" + Port(server), "localhost"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("localhost:" + Port(server) + ": 2013-04-08T00:00:00+00:00, difference ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    // The long form: every field a line.
    const CliRun longForm = RunCli({"-l", "--port=" + Port(server), "localhost"});
    EXPECT_EQ(longForm.exitCode, 0) << longForm.err;
    EXPECT_EQ(longForm.out.rfind("Server:       localhost:" + Port(server) + ", Time Protocol\n", 0), 0u)
        << longForm.out;
    EXPECT_NE(longForm.out.find("Network time: 2013-04-08T00:00:00+00:00\n"), std::string::npos) << longForm.out;
}

// One shape whatever the number of hosts: each host one line, an answer on standard output,
// a failure on standard error, both starting with the server as HOST:PORT; the line of a
// host is the same alone or among others.
TEST(CliProgram, OneLinePerHostForOneHostAndForSeveral) {
    ScriptedTimeServer good(CountThenClose(3574368000u));
    const std::string p = Port(good);
    const std::string refusedLine = "127.0.0.3:" + p + ": connection refused (socket error 10061)";
    const CliRun alone = RunCli({"-o", p, "127.0.0.1"});
    const CliRun refusedAlone = RunCli({"-o", p, "127.0.0.3"});
    const CliRun several = RunCli({"-o", p, "127.0.0.1", "127.0.0.3", "localhost"});
    EXPECT_EQ(alone.exitCode, 0);
    ASSERT_EQ(Lines(alone.out).size(), 1u) << alone.out;
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(refusedAlone.exitCode, 1);
    EXPECT_EQ(refusedAlone.out, "");
    EXPECT_EQ(refusedAlone.err, refusedLine + "\n");
    EXPECT_EQ(several.exitCode, 1);
    const auto lines = Lines(several.out);
    ASSERT_EQ(lines.size(), 2u) << several.out;
    const std::string answer = ": 2013-04-08T00:00:00+00:00, difference ";
    EXPECT_EQ(lines[0].rfind("127.0.0.1:" + p + answer, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("localhost:" + p + answer, 0), 0u) << lines[1];
    EXPECT_EQ(several.err, refusedLine + "\n");
    // The same count in the same place (the difference and the delay move with the clock).
    const auto fields = [](const std::string& line) {
        const auto count = line.find(", count ");
        return line.substr(count, line.find(", round trip delay ") - count);
    };
    EXPECT_EQ(fields(lines[0]), fields(Lines(alone.out)[0]));
}

struct FailureCase {
    const char* name;
    Script script;
    std::vector<std::string> extraArgs;
    const char* text;  // on stderr
    const char* json;  // on stdout with --json
};

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, ReportsTheCauseAndMessageAndExitsOne) {
    const FailureCase& c = GetParam();
    ScriptedTimeServer server(c.script);
    for (const bool json : {false, true}) {
        std::vector<std::string> args = c.extraArgs;
        if (json) args.push_back("--json");
        args.insert(args.end(), {"-o", Port(server), "127.0.0.1"});
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1);
        if (json) {
            EXPECT_EQ(r.out, "{\"host\":\"127.0.0.1\",\"port\":" + Port(server) + "," + c.json);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err, "127.0.0.1:" + Port(server) + ": " + c.text);
            EXPECT_EQ(r.out, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFailure,
    ::testing::Values(
        FailureCase{
            "ClosedEarly",
            Script().Send({0xD5, 0x0C}).Close(),
            {},
            "the server closed the connection without sending the time\n",
            "\"cause\":\"no-time\",\"message\":\"the server closed the connection without sending the time\"}\n"},
        FailureCase{"Silent",
                    Script().StaySilent(),
                    {"--timeout", "150"},
                    "no answer (read timed out)\n",
                    "\"cause\":\"no-answer\",\"message\":\"no answer (read timed out)\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliProgram, RefusedConnectionGivesTheSocketErrorAndItsCode) {
    const timeserver::RefusedPort refused;
    const std::string port = std::to_string(refused.Port());
    const CliRun text = RunCli({"-o", port, "127.0.0.1"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "127.0.0.1:" + port + ": connection refused (socket error 10061)\n");
    const CliRun json = RunCli({"--json", "-o", port, "127.0.0.1"});
    EXPECT_EQ(json.out, "{\"host\":\"127.0.0.1\",\"port\":" + port +
                            ",\"cause\":\"refused\",\"message\":\"connection refused (socket error 10061)\","
                            "\"last_error\":10061}\n");
}

// A server's count this many seconds from now.
std::uint32_t CountFromNow(std::int64_t seconds) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::time(nullptr)) + seconds + 2'208'988'800LL);
}

TEST(CliProgram, SyncWithoutTheRightExitsThreeAndLeavesTheClock) {
    // Ten minutes ahead: within the bound, and far enough that a set clock would show.
    ScriptedTimeServer server(CountThenClose(CountFromNow(600)));
    const std::time_t before = std::time(nullptr);
    const CliRun text = RunCli({"--sync", "-o", Port(server), "127.0.0.1"});
    const CliRun json = RunCli({"--sync", "--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_GE(std::time(nullptr), before);
    EXPECT_LT(std::time(nullptr), before + 300);
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_NE(text.err.find("System clock not set: this program has no right to change the system time"),
              std::string::npos)
        << text.err;
    // What the server sent comes first, as its one line.
    EXPECT_EQ(text.out.rfind("127.0.0.1:" + Port(server) + ": 20", 0), 0u) << text.out;
    EXPECT_EQ(Lines(text.out).size(), 1u) << text.out;
    EXPECT_EQ(json.exitCode, 3);
    EXPECT_NE(json.out.find("\"synced\":false,\"cause\":\"no-right\",\"reason\":\"this program has no right"),
              std::string::npos)
        << json.out;
    const auto j = nlohmann::json::parse(json.out);
    // The query's system time, read with the answer, and the clock after the attempt apart.
    EXPECT_TRUE(j.contains("system"));
    EXPECT_TRUE(j.contains("system_after"));
    EXPECT_TRUE(j.contains("count"));
    EXPECT_EQ(j["local"].get<std::string>().substr(19), "+00:00");
    EXPECT_TRUE(j.contains("difference_s"));
    EXPECT_TRUE(j.contains("round_trip_delay_ms"));
}

// The bound and the build-day floor, as a user meets them: each refusal names its reason and
// the way round it, and the clock is never asked.
TEST(CliProgram, SyncRefusesAStepBeyondTheBoundOrBeforeTheBuild) {
    bustest::PrivateSystemBus bus;  // a stand-in that would take any time: it is never asked
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");

    ScriptedTimeServer server(Script().Close());
    server.Push(CountThenClose(CountFromNow(3600)));
    CliRun r = RunCli({"-s", "-o", Port(server), "127.0.0.1"}, /*isolated=*/false, /*asNobody=*/true);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("System clock not set: the servers' time is 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" s ahead of the system clock, more than the bound of 1000 s (--max-step SECONDS"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(timedated.Calls().empty());

    server.Push(CountThenClose(3187296000u));  // 2001-01-01: before the build, whatever the bound
    r = RunCli({"-s", "--max-step", "0", "-o", Port(server), "127.0.0.1"}, false, true);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("System clock not set: the new time would lie before 20"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("when this program was built"), std::string::npos) << r.err;
    EXPECT_TRUE(timedated.Calls().empty());

    // A bound the step fits: the time service is asked, with the exact instant, the middle of
    // the count's second.
    const std::uint32_t count = CountFromNow(3600);
    server.Push(CountThenClose(count));
    r = RunCli({"-s", "--max-step=7200", "-o", Port(server), "127.0.0.1"}, false, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].usec, (static_cast<std::int64_t>(count) - 2'208'988'800LL) * 1'000'000 + 500'000);
    EXPECT_FALSE(calls[0].relative);
}

// After 2036-02-07 06:28:16 UTC a correct server's count starts again from 0. Our clock
// stands far nearer to that day than to 1900, so the count of 100 is shown as 06:29:56 that
// day (the child's zone is UTC); datetime keeps DateTime's own value, of era 0.
TEST(CliProgram, ACountAfterThe2036WrapShowsItsOwnDate) {
    ScriptedTimeServer server(CountThenClose(100));
    const CliRun r = RunCli({"--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["count"], 100);
    EXPECT_EQ(j["local"], "2036-02-07T06:29:56+00:00") << r.out;
    EXPECT_EQ(j["datetime"].get<double>(), 2.0 + 100.0 / 86400.0) << r.out;
}

TEST(CliProgram, SyncOfAZeroCountSaysTheServerSentNoTime) {
    ScriptedTimeServer server(CountThenClose(0));
    const CliRun r = RunCli({"-s", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "127.0.0.1:" + Port(server) +
                         ": the server sent no time (a count of 0)\nSystem clock not set: the server sent no time (a "
                         "count of 0)\n");
    EXPECT_EQ(r.out, "");
}

// check_time, the Monitoring Plugins' RFC 868 check, and our check mode side by side: the
// same servers and thresholds give the same verdict (exit code). check_time takes ports
// below 32768 only, so these servers sit on chosen ports there.
constexpr const char* kCheckTime = "/usr/lib/nagios/plugins/check_time";

template <typename Make>
auto OnLowPort(Make make) {
    static std::uint16_t next = static_cast<std::uint16_t>(20000 + (getpid() % 5000) * 2);
    for (int tries = 0; tries < 200; ++tries) {
        const std::uint16_t port = next++;
        try {
            return make(port);
        } catch (const std::system_error&) {
            // taken; the next one
        }
    }
    throw std::runtime_error("no free port below 32768");
}

TEST(CheckMode, GivesTheVerdictsOfCheckTime) {
    if (access(kCheckTime, X_OK) != 0) GTEST_SKIP() << kCheckTime << " missing (monitoring-plugins-basic)";
    const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr) + 2208988800LL);
    auto server = [](Script script) {
        return OnLowPort([&](std::uint16_t port) {
            return std::make_unique<ScriptedTimeServer>(script, timeserver::lo::kLoopbackAddress, port);
        });
    };
    struct Case {
        const char* name;
        std::unique_ptr<ScriptedTimeServer> server;
        int expected;
    };
    // Differences far from the thresholds (10 and 100 s), so that the seconds that pass
    // while the test runs cannot move a verdict.
    Case cases[] = {
        {"in time", server(CountThenClose(now)), 0},
        {"50 s ahead", server(CountThenClose(now + 50)), 1},
        {"50 s behind", server(CountThenClose(now - 50)), 1},
        {"500 s ahead", server(CountThenClose(now + 500)), 2},
        {"500 s behind", server(CountThenClose(now - 500)), 2},
        {"count 0", server(CountThenClose(0)), 2},
        {"silent", server(Script().StaySilent()), 2},
        {"closed without data", server(Script().Close()), 3},
    };
    auto compare = [](const std::string& name, std::uint16_t port, int expected) {
        const std::string p = std::to_string(port);
        const CliRun theirs = RunProgram(kCheckTime, {"-H", "127.0.0.1", "-p", p, "-w", "10", "-c", "100", "-t", "1"});
        const CliRun ours =
            RunCli({"--check", "-w", "10", "-c", "100", "--timeout", "1000", "-o", p, "-H", "127.0.0.1"});
        EXPECT_EQ(theirs.exitCode, expected) << name << ": check_time said " << theirs.out << theirs.err;
        EXPECT_EQ(ours.exitCode, theirs.exitCode)
            << name << "\n  check_time: " << theirs.out << "  sarnovik-cli: " << ours.out << ours.err;
        const char* states[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
        if (ours.exitCode >= 0 && ours.exitCode <= 3) {
            EXPECT_EQ(ours.out.rfind(std::string("TIME ") + states[ours.exitCode] + " - ", 0), 0u) << ours.out;
        }
        EXPECT_EQ(Lines(ours.out).size(), 1u) << ours.out;
    };
    for (Case& c : cases) compare(c.name, c.server->Port(), c.expected);
    // A port that refuses: a socket bound there that never listens.
    timeserver::lo::SocketsUp up;
    const auto refused = OnLowPort([](std::uint16_t port) {
        std::uint16_t bound = port;
        const auto s = timeserver::lo::BoundLoopbackAt(timeserver::lo::kLoopbackAddress, bound);
        return std::make_pair(s, bound);
    });
    compare("refused", refused.second, 3);
    timeserver::lo::Close(refused.first);
}

// The same over UDP: check_time -u and our check mode with -u.
TEST(CheckMode, GivesTheVerdictsOfCheckTimeOverUdp) {
    if (access(kCheckTime, X_OK) != 0) GTEST_SKIP() << kCheckTime << " missing (monitoring-plugins-basic)";
    const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr) + 2208988800LL);
    const std::pair<const char*, timeserver::UdpScript> cases[] = {
        {"in time", {timeserver::CountReply(now)}},
        {"50 s ahead", {timeserver::CountReply(now + 50)}},
        {"500 s behind", {timeserver::CountReply(now - 500)}},
        {"silent", {}},
    };
    const int expected[] = {0, 1, 2, 2};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto server = OnLowPort([&](std::uint16_t port) {
            return std::make_unique<ScriptedUdpServer>(cases[i].second, "127.0.0.1", port);
        });
        const std::string p = std::to_string(server->Port());
        const CliRun theirs =
            RunProgram(kCheckTime, {"-u", "-H", "127.0.0.1", "-p", p, "-w", "10", "-c", "100", "-t", "1"});
        const CliRun ours =
            RunCli({"--check", "-u", "-w", "10", "-c", "100", "--timeout", "1000", "-o", p, "127.0.0.1"});
        EXPECT_EQ(theirs.exitCode, expected[i]) << cases[i].first << ": check_time said " << theirs.out << theirs.err;
        EXPECT_EQ(ours.exitCode, theirs.exitCode)
            << cases[i].first << "\n  check_time: " << theirs.out << "  sarnovik-cli: " << ours.out << ours.err;
    }
}

// Without the right the program asks the time service; each answer of a stand-in on a
// private bus gives its own line and exit code, and the service hears the exact instant.
TEST(CliProgram, SyncReportsEachAnswerOfTheTimeService) {
    bustest::PrivateSystemBus bus;  // the children inherit its address
    ScriptedTimeServer server(Script().Close());
    for (const bustest::SyncOutcomeCase& c : bustest::SyncOutcomeCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<bustest::FakeTimedated> timedated = bustest::ServiceFor(bus, c);
        ASSERT_TRUE(!timedated || timedated->Ready());
        const std::uint32_t count = CountFromNow(300);  // five minutes ahead, within the bound
        server.Push(CountThenClose(count));
        // As a user with no right at all.
        const CliRun r = RunCli({"--sync", "-o", Port(server), "127.0.0.1"}, /*isolated=*/false, /*asNobody=*/true);
        EXPECT_EQ(r.exitCode, c.cliExitCode);
        if (c.cliExitCode == 0) {
            EXPECT_NE(r.out.find("System clock set from 127.0.0.1:" + Port(server) + "; it now reads "),
                      std::string::npos)
                << r.out;
            // The stand-in says yes but moves no clock: read afterwards, the clock shows it,
            // five minutes behind the middle of the count's second, less the part of the
            // second that had passed when the count was made.
            const std::string warning = "sarnovik-cli: warning: the system clock reads ";
            ASSERT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
            const double residual = std::stod(r.err.substr(warning.size()));
            EXPECT_GE(residual, -300.51) << r.err;
            EXPECT_LE(residual, -299.0) << r.err;
            EXPECT_NE(r.err.find(" s from the time asked for; the change may not have taken\n"), std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.err, std::string("System clock not set: ") + c.cliReason + "\n");
        }
        if (timedated) {
            const auto calls = timedated->Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].usec, (static_cast<std::int64_t>(count) - 2'208'988'800LL) * 1'000'000 + 500'000);
            EXPECT_FALSE(calls[0].relative);
            EXPECT_TRUE(calls[0].interactive);
        }
    }
}

// check_ntp_time, the Monitoring Plugins' SNTP check, and our check mode with -n side by
// side: the same servers and thresholds give the same verdict (exit code).
constexpr const char* kCheckNtpTime = "/usr/lib/nagios/plugins/check_ntp_time";

TEST(CheckMode, GivesTheVerdictsOfCheckNtpTime) {
    if (access(kCheckNtpTime, X_OK) != 0) GTEST_SKIP() << kCheckNtpTime << " missing (monitoring-plugins-basic)";
    constexpr std::int64_t kSecond = 1'000'000'000;
    auto leap3 = timeserver::NtpAnswer();
    leap3.leap = 3;
    // What a daemon answers in its first minutes: leap 3, stratum 0, a reference of zeros.
    auto starting = leap3;
    starting.stratum = 0;
    starting.referenceId = 0;
    struct Case {
        const char* name;
        timeserver::UdpScript script;
        int expected;         // with -w 10 -c 100
        int expectedDefault;  // without -w and -c: 60 and 120 s
    };
    // Offsets far from the thresholds (10 and 100 s; 60 and 120 s).
    const Case cases[] = {
        {"in time", {timeserver::NtpAnswer()}, 0, 0},
        {"50 s ahead", {timeserver::NtpAnswer(50 * kSecond)}, 1, 0},
        {"50 s behind", {timeserver::NtpAnswer(-50 * kSecond)}, 1, 0},
        {"90 s ahead", {timeserver::NtpAnswer(90 * kSecond)}, 1, 1},
        {"500 s ahead", {timeserver::NtpAnswer(500 * kSecond)}, 2, 2},
        {"an hour behind", {timeserver::NtpAnswer(-3600 * kSecond)}, 2, 2},
        {"kiss-o'-death", {timeserver::KissOfDeath("RATE")}, 2, 2},
        {"unsynchronised", {leap3}, 2, 2},
        {"unsynchronised, stratum 0", {starting}, 2, 2},
        {"silent", {}, 2, 2},
    };
    const char* states[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    for (const Case& c : cases) {
        ScriptedUdpServer server(c.script);
        const std::string p = std::to_string(server.Port());
        for (const bool defaults : {false, true}) {
            std::vector<std::string> thresholds;
            if (!defaults) thresholds = {"-w", "10", "-c", "100"};
            std::vector<std::string> theirArgs{"-H", "127.0.0.1", "-p", p, "-t", "5"};
            theirArgs.insert(theirArgs.end(), thresholds.begin(), thresholds.end());
            // Ours the monitoring systems' way too: the host as -H.
            std::vector<std::string> ourArgs{"--check", "-n", "--timeout", "1000", "-o", p, "-H", "127.0.0.1"};
            ourArgs.insert(ourArgs.end(), thresholds.begin(), thresholds.end());
            const CliRun theirs = RunProgram(kCheckNtpTime, theirArgs);
            const CliRun ours = RunCli(ourArgs);
            const std::string name = std::string(c.name) + (defaults ? ", default thresholds" : ", -w 10 -c 100");
            EXPECT_EQ(theirs.exitCode, defaults ? c.expectedDefault : c.expected)
                << name << ": check_ntp_time said " << theirs.out << theirs.err;
            EXPECT_EQ(ours.exitCode, theirs.exitCode)
                << name << "\n  check_ntp_time: " << theirs.out << "  sarnovik-cli: " << ours.out << ours.err;
            if (ours.exitCode >= 0 && ours.exitCode <= 3) {
                EXPECT_EQ(ours.out.rfind(std::string("NTP ") + states[ours.exitCode] + " - ", 0), 0u) << ours.out;
            }
            EXPECT_EQ(Lines(ours.out).size(), 1u) << ours.out;
            if (ours.exitCode == 0 || ours.exitCode == 1) {
                // The perfdata as the Monitoring Plugins lay it out, with the thresholds in force.
                EXPECT_NE(ours.out.find(defaults ? "s;60;120;; " : "s;10;100;; "), std::string::npos) << ours.out;
            }
        }
    }
}

// Warning above critical: check_ntp_time takes it and judges (here an offset of 0 is OK);
// a monitoring system's mistake that alarms never, so ours refuses it as a usage error,
// UNKNOWN, and asks no server.
TEST(CheckMode, RefusesAWarningAboveTheCriticalThreshold) {
    if (access(kCheckNtpTime, X_OK) != 0) GTEST_SKIP() << kCheckNtpTime << " missing (monitoring-plugins-basic)";
    ScriptedUdpServer server({timeserver::NtpAnswer()});
    const std::string p = std::to_string(server.Port());
    const CliRun theirs = RunProgram(kCheckNtpTime, {"-H", "127.0.0.1", "-p", p, "-w", "2", "-c", "1", "-t", "5"});
    const std::size_t asked = server.Requests();
    const CliRun ours = RunCli({"--check", "-n", "-o", p, "-H", "127.0.0.1", "-w", "2", "-c", "1"});
    EXPECT_EQ(theirs.exitCode, 0) << theirs.out;
    EXPECT_EQ(ours.exitCode, 3);
    EXPECT_EQ(ours.out, "NTP UNKNOWN - usage error: the warning threshold (2 s) is above the critical one (1 s)\n");
    EXPECT_EQ(server.Requests(), asked);  // check_ntp_time's alone
}

// --sync with -n, as a user with no right: the stand-in time service is asked to move the
// clock by the measured offset, relative and to the microsecond, and the report says by
// exactly that much.
TEST(CliProgram, SntpSyncStepsByTheMeasuredOffset) {
    bustest::PrivateSystemBus bus;  // the children inherit its address
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    constexpr std::int64_t kOffsetUs = 1'234'567;
    ScriptedUdpServer server({timeserver::NtpAnswer(kOffsetUs * 1000)});
    const std::string port = std::to_string(server.Port());
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        timedated.ClearCalls();
        const std::size_t asked = server.Requests();
        std::vector<std::string> args{"-ns", "-o", port, "127.0.0.1"};
        if (json) args.push_back("--json");
        const CliRun r = RunCli(args, /*isolated=*/false, /*asNobody=*/true);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(server.Requests(), asked + 1) << "one request to the server by default";
        const auto calls = timedated.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].relative);
        EXPECT_TRUE(calls[0].interactive);
        // The offset as measured on a loopback server: near the known one, not rounded to the second.
        EXPECT_NEAR(static_cast<double>(calls[0].usec), static_cast<double>(kOffsetUs), 500'000.0);
        if (json) {
            const auto j = nlohmann::json::parse(r.out);
            EXPECT_EQ(j["synced"], true);
            EXPECT_EQ(j["stepped_ms"].get<double>(), static_cast<double>(calls[0].usec) / 1e3) << r.out;
            EXPECT_NEAR(j["offset_ms"].get<double>() * 1e3, static_cast<double>(calls[0].usec), 0.501) << r.out;
        } else {
            char stepped[64];
            std::snprintf(stepped, sizeof stepped,
                          "System clock stepped by %+.3f ms from 127.0.0.1:", static_cast<double>(calls[0].usec) / 1e3);
            EXPECT_NE(r.out.find(stepped), std::string::npos) << r.out;
            // The stand-in took the step but moved no clock, and the reading after says so.
            EXPECT_EQ(r.err.rfind("sarnovik-cli: warning: the system clock reads -1.2", 0), 0u) << r.err;
        }
    }
}

// Three SNTP servers, one an hour off: the clock is stepped by the other two's offset, and
// the liar is named. Two servers that disagree set nothing. The time service is a
// stand-in that records the step.
TEST(CliProgram, SeveralServersOutvoteALiar) {
    bustest::PrivateSystemBus bus;
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    constexpr std::int64_t kMs = 1'000'000;
    // Each server 5 ms from its own reference (root dispersion), as servers on a network are.
    auto answer = [](std::int64_t offsetNs) {
        timeserver::UdpReply r = timeserver::NtpAnswer(offsetNs);
        r.rootDispersion = 5u * 65536u / 1000u;
        return r;
    };
    ScriptedUdpServer a({answer(200 * kMs)});
    ScriptedUdpServer liar({answer(3'600'000 * kMs)});
    ScriptedUdpServer b({answer(204 * kMs)});
    auto at = [](const ScriptedUdpServer& s) { return "ntp://127.0.0.1:" + std::to_string(s.Port()); };

    CliRun r = RunCli({"-s", at(a), at(liar), at(b)}, /*isolated=*/false, /*asNobody=*/true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].relative);
    EXPECT_NEAR(static_cast<double>(calls[0].usec), 202'000.0, 20'000.0);  // the honest two, on loopback
    EXPECT_NE(r.out.find("Agreeing: 2 of 3 (127.0.0.1:" + std::to_string(a.Port()) +
                         ", 127.0.0.1:" + std::to_string(b.Port()) +
                         "); falsetickers, left out: 127.0.0.1:" + std::to_string(liar.Port()) + " (offset +3600."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("System clock stepped by +2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", the offset 2 of 3 servers agree on; it now reads "), std::string::npos) << r.out;
    // Each server was asked once: public servers refuse clients that ask in bursts.
    EXPECT_EQ(a.Requests(), 1u);
    EXPECT_EQ(liar.Requests(), 1u);
    EXPECT_EQ(b.Requests(), 1u);

    // JSON: one line per server, then the sync's own object.
    timedated.ClearCalls();
    r = RunCli({"-s", "--json", at(a), at(liar), at(b)}, false, true);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const auto sync = nlohmann::json::parse(lines[3]);
    EXPECT_EQ(sync["synced"], true);
    EXPECT_EQ(sync["asked"], 3);
    EXPECT_EQ(sync["agreeing"], 2);
    EXPECT_EQ(sync["servers"][1]["agrees"], false);
    EXPECT_EQ(sync["servers"][1]["answered"], true);
    EXPECT_EQ(sync["stepped_ms"].get<double>(), static_cast<double>(timedated.Calls().at(0).usec) / 1e3);

    // A split vote: two servers an hour apart, no majority, nothing asked of the clock.
    timedated.ClearCalls();
    r = RunCli({"-s", at(a), at(liar)}, false, true);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("System clock not set: only 0 of the 2 servers asked agree on the time; a majority (2) is "
                         "needed"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(timedated.Calls().empty());
}

// A threshold with a newline in it cannot forge a second status line.
TEST(CheckMode, AValueWithANewlineStaysOnItsLine) {
    const CliRun r = RunCli({"--check", "-w", "1\nNTP OK - fake", "-c", "2|x", "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "TIME UNKNOWN - usage error: bad warning threshold: '1\\x0ANTP OK - fake' (seconds, 0 or more)\n");
    const CliRun pipe = RunCli({"--check", "-n", "-c", "2|offset=0s", "127.0.0.1"});
    EXPECT_EQ(pipe.out, "NTP UNKNOWN - usage error: bad critical threshold: '2\\x7Coffset=0s' (seconds, 0 or more)\n");
    const CliRun plain = RunCli({"-o", "1\n2", "127.0.0.1"});
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(FirstLine(plain.err), "sarnovik-cli: bad port: '1\\x0A2' (1 to 65535)");
    EXPECT_EQ(Lines(plain.err).size(), 2u) << plain.err;
}

// The stand-in time service on a private bus, answering every call with success, and a
// recorder of what it was asked.
class SyncAgainstTheStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        bus.UseBus();
        ASSERT_TRUE(timedated.Ready());
        timedated.Answer("");
    }
    static std::string At(const ScriptedUdpServer& s, const char* host = "127.0.0.1") {
        return std::string("ntp://") + host + ":" + std::to_string(s.Port());
    }
    // An answer offsetNs ahead, the server claiming rootDispersionUs of its own error.
    static timeserver::UdpReply Answer(std::int64_t offsetNs, std::uint32_t rootDispersionUs = 240) {
        timeserver::UdpReply r = timeserver::NtpAnswer(offsetNs);
        r.rootDispersion = static_cast<std::uint32_t>(rootDispersionUs * 65536ull / 1'000'000ull);
        return r;
    }
    CliRun Sync(std::vector<std::string> args) {
        args.insert(args.begin(), "-s");
        return RunCli(args, /*isolated=*/false, /*asNobody=*/true);
    }

    bustest::PrivateSystemBus bus;  // the children inherit its address
    bustest::FakeTimedated timedated{bus.Address()};
};

// Honest servers a few milliseconds apart, each claiming a quarter of a millisecond of
// error, agree; the one an hour off is left out, and the clock steps by the honest pair.
TEST_F(SyncAgainstTheStandIn, HonestServersMillisecondsApartOutvoteOneAnHourOff) {
    constexpr std::int64_t kUs = 1'000;
    ScriptedUdpServer a({Answer(40 * kUs)});
    ScriptedUdpServer b({Answer(3'050 * kUs)});
    ScriptedUdpServer liar({Answer(3'600'000'000 * kUs)});
    const CliRun r = Sync({"--max-step", "0", At(a), At(b), At(liar)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(static_cast<double>(calls[0].usec), 1'545.0, 2'000.0);  // the pair's middle, on loopback
    EXPECT_NE(r.out.find("Agreeing: 2 of 3 (127.0.0.1:" + std::to_string(a.Port()) +
                         ", 127.0.0.1:" + std::to_string(b.Port()) + "); falsetickers, left out: 127.0.0.1:" +
                         std::to_string(liar.Port()) + " (offset +3600.000 s)\n"),
              std::string::npos)
        << r.out;
}

// One server named twice, under two spellings, is one vote: against one honest server it is
// no majority, and the clock is left alone. Each form of naming it says which it was.
TEST_F(SyncAgainstTheStandIn, OneServerNamedTwiceIsOneVote) {
    ScriptedUdpServer liar({Answer(900'000'000'000)});
    ScriptedUdpServer honest({Answer(0)});
    const std::string l = std::to_string(liar.Port());
    const std::string h = std::to_string(honest.Port());
    struct Case {
        std::vector<std::string> args;
        std::string same;  // the report's words
    };
    for (const Case& c : {
             Case{{At(liar), At(liar, "localhost"), At(honest)},
                  "localhost:" + l + " is the same server as 127.0.0.1:" + l},
             Case{{"-n", "127.0.0.1:" + l, "localhost:" + l, "127.0.0.1:" + h},
                  "localhost:" + l + " is the same server as 127.0.0.1:" + l},
             Case{{At(liar, "LOCALHOST"), At(liar), At(honest)},
                  "127.0.0.1:" + l + " is the same server as LOCALHOST:" + l},
         }) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        timedated.ClearCalls();
        CliRun r = Sync(c.args);
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_TRUE(timedated.Calls().empty());
        EXPECT_NE(r.out.find("Agreeing: 0 of 2; falsetickers, left out: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("; counted once: " + c.same + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("System clock not set: only 0 of the 2 distinct servers asked agree on the time; a "
                             "majority (2) is needed"),
                  std::string::npos)
            << r.err;

        std::vector<std::string> json = c.args;
        json.push_back("--json");
        r = Sync(json);
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 4u) << r.out;
        const auto sync = nlohmann::json::parse(lines[3]);
        EXPECT_EQ(sync["cause"], "no-majority");
        EXPECT_EQ(sync["asked"], 3);
        EXPECT_EQ(sync["distinct"], 2);
        EXPECT_EQ(sync["servers"][1]["same_server_as"], 0);
        EXPECT_EQ(sync["servers"][1]["left_out"], "same-server");
        EXPECT_EQ(sync["servers"][1]["peer"], "127.0.0.1:" + l);
        EXPECT_EQ(sync["servers"][0]["peer"], "127.0.0.1:" + l);
        EXPECT_TRUE(timedated.Calls().empty());
    }
}

// --require-auth: plain SNTP answers are named and left out, and without an authenticated
// one the clock is not set, with one server or several.
TEST_F(SyncAgainstTheStandIn, RequireAuthLeavesTheClockWithoutAnAuthenticatedAnswer) {
    ScriptedUdpServer a({Answer(5'000'000)});
    ScriptedUdpServer b({Answer(5'000'000)});
    const std::string pa = std::to_string(a.Port());
    const std::string pb = std::to_string(b.Port());
    CliRun r = Sync({"--require-auth", At(a), At(b)});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("Agreeing: 0 of 2; not authenticated, left out: 127.0.0.1:" + pa + " (offset +0.00"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", 127.0.0.1:" + pb + " (offset +0.00"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "System clock not set: no server gave an authenticated (NTS) answer, and --require-auth takes "
              "those only\n");

    r = Sync({"--require-auth", "--json", At(a), At(b)});
    EXPECT_EQ(r.exitCode, 3);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const auto sync = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(sync["synced"], false);
    EXPECT_EQ(sync["cause"], "not-authenticated");
    EXPECT_EQ(sync["servers"][0]["left_out"], "not-authenticated");
    EXPECT_EQ(sync["servers"][0]["authenticated"], false);

    r = Sync({"--require-auth", "--json", "-n", "-o", pa, "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 3);
    const auto one = nlohmann::json::parse(r.out);
    EXPECT_EQ(one["synced"], false);
    EXPECT_EQ(one["cause"], "not-authenticated");
    EXPECT_EQ(one.count("authenticated"), 0u) << r.out;  // said only of an authenticated answer
    EXPECT_TRUE(timedated.Calls().empty());
}

// A sync asks each server once; --samples asks for a burst, two seconds apart at the
// server, that a kiss-o'-death ends.
TEST(CliProgram, SyncAsksABurstOnlyWhenToldAndAKissEndsIt) {
    bustest::PrivateSystemBus bus;
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    constexpr std::int64_t kMs = 1'000'000;
    ScriptedUdpServer server({timeserver::NtpAnswer(200 * kMs)});
    const std::string at = "ntp://127.0.0.1:" + std::to_string(server.Port());
    CliRun r = RunCli({"-s", "--samples", "3", at}, /*isolated=*/false, /*asNobody=*/true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(server.Requests(), 3u);
    for (const double gap : server.GapsSeconds()) EXPECT_GE(gap, 1.95) << "requests too close together";
    EXPECT_EQ(timedated.Calls().size(), 1u);

    ScriptedUdpServer kissing({timeserver::NtpAnswer(200 * kMs)});
    kissing.Push({timeserver::NtpAnswer(200 * kMs)});
    kissing.Push({timeserver::KissOfDeath("RATE")});
    r = RunCli({"-s", "--samples", "3", "ntp://127.0.0.1:" + std::to_string(kissing.Port())}, false, true);
    EXPECT_EQ(r.exitCode, 0) << "the answer before the kiss counts: " << r.out << r.err;
    EXPECT_EQ(kissing.Requests(), 2u);
}

// In every mode, a kiss-o'-death ends the requests to its server for the rest of the run: a
// server named twice is asked once.
TEST(CliProgram, AKissOfDeathEndsTheRequestsToItsServerInEveryMode) {
    ScriptedUdpServer kissing({timeserver::KissOfDeath("INIT")});
    const std::string at = "ntp://127.0.0.1:" + std::to_string(kissing.Port());
    struct Mode {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Mode> modes = {
        {{"--jobs", "1", at, at}, 1},
        {{"--check", "--jobs", "1", at, at}, 2},    // CRITICAL
        {{"--metrics", "--jobs", "1", at, at}, 0},  // the failures are samples
        {{"-s", "--jobs", "1", at, at}, 1},         // no server answered
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.args[0]);
        const std::size_t before = kissing.Requests();
        const CliRun r = RunCli(m.args, /*isolated=*/false, /*asNobody=*/true);
        EXPECT_EQ(r.exitCode, m.exitCode) << r.out << r.err;
        EXPECT_EQ(kissing.Requests(), before + 1) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("kiss"), std::string::npos) << r.out << r.err;
    }
}

// --state-file: a sync that set the clock is written down, and a later run in the same boot
// takes no step beyond 1 s + 500 ppm of the time since. Another boot, or a file that is not
// one, leaves the rules as they were (the bound of 1000 s).
TEST(CliProgram, AStateFileKeepsRunAfterRunFromWalkingTheClock) {
    namespace fs = std::filesystem;
    bustest::PrivateSystemBus bus;
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    constexpr std::int64_t kMs = 1'000'000;
    // 999 s ahead of whatever the clock reads: the stand-in moves no clock, so each run
    // sees the same step, as a lying server would make it.
    ScriptedUdpServer ahead({timeserver::NtpAnswer(999'000 * kMs)});
    ScriptedUdpServer near({timeserver::NtpAnswer(300 * kMs)});
    char folder[] = "/tmp/sarnovik-state-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chmod(folder, 0777), 0);  // the runs are a user's without any right
    const std::string file = std::string(folder) + "/last-sync";
    auto sync = [&](const ScriptedUdpServer& s, bool json) {
        std::vector<std::string> args{"-s", "--state-file", file, "ntp://127.0.0.1:" + std::to_string(s.Port())};
        if (json) args.push_back("--json");
        return RunCli(args, /*isolated=*/false, /*asNobody=*/true);
    };
    auto bootId = [&] {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("boot_id ", 0) == 0) return line.substr(8);
        }
        return std::string();
    };

    CliRun r = sync(ahead, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(timedated.Calls().size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::string thisBoot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), thisBoot);
    EXPECT_EQ(bootId(), thisBoot);

    r = sync(ahead, true);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_EQ(timedated.Calls().size(), 1u) << "the second step of 999 s was taken";
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["cause"], "drift-bound");
    const std::string reason = j["reason"];
    EXPECT_EQ(reason.rfind("the clock was set ", 0), 0u) << reason;
    EXPECT_NE(reason.find(" s ago in this boot (--state-file " + file + "); a step of +999.0"), std::string::npos)
        << reason;
    EXPECT_NE(reason.find(" s is more than the 1 s + 500 ppm (1.0"), std::string::npos) << reason;
    r = sync(ahead, false);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err.rfind("System clock not set: the clock was set ", 0), 0u) << r.err;

    // Within the drift since: taken.
    r = sync(near, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(timedated.Calls().size(), 2u);

    // Written in another boot: the bound alone.
    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text.replace(text.find(thisBoot), thisBoot.size(), "00000000-0000-4000-8000-000000000000");
    std::ofstream(file) << text;
    r = sync(ahead, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(timedated.Calls().size(), 3u);
    EXPECT_EQ(bootId(), thisBoot);

    // A file that is not one: none, said on standard error.
    std::ofstream(file) << "not a state file\n";
    r = sync(ahead, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("sarnovik-cli: warning: the state file " + file +
                              " does not hold the clock's last set; it counts as none\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(timedated.Calls().size(), 4u);
    fs::remove_all(folder);
}

// Many hosts at once within the process's limits: with few descriptors or few threads to
// be had, every host still gets its own answer, never "too many open files" or an abort.
TEST(CliProgram, ManyHostsWithinLowLimitsAreAllAsked) {
    ScriptedUdpServer silent({});
    std::vector<std::string> args{"-n", "--timeout", "200", "--jobs", "1024", "-o", std::to_string(silent.Port())};
    constexpr int kHosts = 120;
    for (int i = 0; i < kHosts; ++i) args.push_back("127.0.0.1");
    struct Case {
        const char* name;
        std::vector<ChildLimit> limits;
    };
    std::vector<Case> cases = {
        {"32 descriptors", {{RLIMIT_NOFILE, 32}}},
        {"8 processes", {{RLIMIT_NPROC, 8}}},
    };
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of shadow address space at start, which no
    // program under a bound on its address space can do.
    cases.push_back({"300 MB of address space", {{RLIMIT_AS, 300u << 20}}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(args, /*isolated=*/false, /*asNobody=*/true, c.limits);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHosts)) << r.out << r.err;
        for (const std::string& line : lines) {
            EXPECT_EQ(line, "127.0.0.1:" + std::to_string(silent.Port()) + ": no answer (read timed out)");
        }
    }
}

}  // namespace
