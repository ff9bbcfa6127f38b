// sarnovik-cli as a user runs it: a child process against the scripted loopback server.
// Every child first drops the right to set the time, so no run can change the clock.

#include <gtest/gtest.h>
#include <poll.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildGuard.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/SyncOutcomeCases.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

using timeserver::CountThenClose;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// nobody/nogroup on Debian: a user without any right.
constexpr uid_t kNobody = 65534;

CliRun RunCli(const std::vector<std::string>& args, bool asNobody = false) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!clocktest::DropSysTimeEverywhere()) _exit(clocktest::kChildSkipped);
        clocktest::BlockClockSyscalls();  // a second net where seccomp is there
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(clocktest::kChildSkipped);
        }
        setenv("TZ", "UTC", 1);
        std::vector<char*> argv{const_cast<char*>(SARNOVIK_CLI_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SARNOVIK_CLI_PATH, argv.data());
        _exit(126);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    CliRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 20000) <= 0) break;  // bound: a hung child fails the test below
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run.exitCode == clocktest::kChildSkipped) ADD_FAILURE() << "could not drop the right to set the time";
    return run;
}

std::string Port(const ScriptedTimeServer& s) { return std::to_string(s.Port()); }

TEST(CliProgram, PrintsTheServersTimeAsJson) {
    ScriptedTimeServer server(CountThenClose(3574368000u));  // 2013-04-08 00:00:00 UTC
    const CliRun r = RunCli({"--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"count\":3574368000,\"datetime\":41372,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"local\":\"2013-04-08T00:00:00\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"system\":\"20"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(CliProgram, PrintsTextByDefault) {
    ScriptedTimeServer server(CountThenClose(3574368000u));
    const CliRun r = RunCli({"--port=" + Port(server), "localhost"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Network time: 2013-04-08T00:00:00\n"), std::string::npos) << r.out;
}

TEST(CliProgram, ZeroCountIsTheEpoch) {
    ScriptedTimeServer server(CountThenClose(0));
    const CliRun r = RunCli({"--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"count\":0,\"datetime\":0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"local\":\"1899-12-30T00:00:00\""), std::string::npos) << r.out;
}

struct FailureCase {
    const char* name;
    Script script;
    std::vector<std::string> extraArgs;
    const char* text;  // on stderr
    const char* json;  // on stdout with --json
};

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, ReportsTheClassAndMessageAndExitsOne) {
    const FailureCase& c = GetParam();
    ScriptedTimeServer server(c.script);
    for (const bool json : {false, true}) {
        std::vector<std::string> args = c.extraArgs;
        if (json) args.push_back("--json");
        args.insert(args.end(), {"-o", Port(server), "127.0.0.1"});
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1);
        if (json) {
            EXPECT_EQ(r.out, c.json);
        } else {
            EXPECT_EQ(r.err, c.text);
            EXPECT_EQ(r.out, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFailure,
    ::testing::Values(
        FailureCase{"ClosedEarly", Script().Send({0xD5, 0x0C}).Close(), {},
                    "EIdConnClosedGracefully: Connection Closed Gracefully.\n",
                    "{\"error\":\"EIdConnClosedGracefully\",\"message\":\"Connection Closed Gracefully.\"}\n"},
        FailureCase{"Silent", Script().StaySilent(), {"--timeout", "150"}, "EIdReadTimeout: Read timed out.\n",
                    "{\"error\":\"EIdReadTimeout\",\"message\":\"Read timed out.\"}\n"},
        FailureCase{"BaseDateOffTheCalendar", CountThenClose(1), {"--base-date", "1e300"},
                    "EConvertError: Invalid argument to date encode\n",
                    "{\"error\":\"EConvertError\",\"message\":\"Invalid argument to date encode\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliProgram, RefusedConnectionGivesTheSocketErrorAndItsCode) {
    const timeserver::RefusedPort refused;
    const std::string port = std::to_string(refused.Port());
    const CliRun text = RunCli({"-o", port, "127.0.0.1"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "EIdSocketError (10061): Socket Error # 10061\nConnection refused.\n");
    const CliRun json = RunCli({"--json", "-o", port, "127.0.0.1"});
    EXPECT_EQ(json.out,
              "{\"error\":\"EIdSocketError\",\"message\":\"Socket Error # 10061\\r\\nConnection refused.\","
              "\"last_error\":10061}\n");
}

TEST(CliProgram, EmptyHostIsTheClientsRefusal) {
    const CliRun r = RunCli({""});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "EIdHostRequired\n");
}

TEST(CliProgram, UsageErrorsExitTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-o", "x", "h"}, {"--bogus", "h"}}) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Try 'sarnovik-cli --help'"), std::string::npos) << r.err;
    }
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: sarnovik-cli"), std::string::npos);
}

TEST(CliProgram, SyncWithoutTheRightExitsThreeAndLeavesTheClock) {
    // 2001-01-01 00:00:00 UTC: far from now, so a set clock could not go unnoticed.
    ScriptedTimeServer server(CountThenClose(3187296000u));
    const std::time_t before = std::time(nullptr);
    const CliRun text = RunCli({"--sync", "-o", Port(server), "127.0.0.1"});
    const CliRun json = RunCli({"--sync", "--json", "-o", Port(server), "127.0.0.1"});
    EXPECT_GE(std::time(nullptr), before);
    EXPECT_GT(before, std::time_t{1600000000});
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_NE(text.err.find("System clock not set: this program has no right to change the system time"),
              std::string::npos)
        << text.err;
    EXPECT_EQ(json.exitCode, 3);
    EXPECT_NE(json.out.find("\"synced\":false,\"reason\":\"this program has no right"), std::string::npos)
        << json.out;
}

TEST(CliProgram, SyncOfAZeroCountSaysTheServerSentNoTime) {
    ScriptedTimeServer server(CountThenClose(0));
    const CliRun r = RunCli({"-s", "-o", Port(server), "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "System clock not set: the server sent no time (a count of 0)\n");
}

// Without the right the program asks the time service; each answer of a stand-in on a
// private bus gives its own line and exit code, and the service hears the exact instant.
TEST(CliProgram, SyncReportsEachAnswerOfTheTimeService) {
    bustest::PrivateSystemBus bus;  // the children inherit its address
    // 2001-01-01 00:00:00 UTC
    ScriptedTimeServer server(Script().Close());
    for (const bustest::SyncOutcomeCase& c : bustest::SyncOutcomeCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<bustest::FakeTimedated> timedated;
        if (c.service == bustest::ServiceState::Answering) {
            timedated = std::make_unique<bustest::FakeTimedated>(bus.Address());
            ASSERT_TRUE(timedated->Ready());
            timedated->Answer(c.errorName);
        }
        if (c.service == bustest::ServiceState::NoBus) {
            bus.UseNoBus();
        } else {
            bus.UseBus();
        }
        server.Push(CountThenClose(3187296000u));
        // As a user with no right at all.
        const CliRun r = RunCli({"--sync", "-o", Port(server), "127.0.0.1"}, true);
        EXPECT_EQ(r.exitCode, c.cliExitCode);
        if (c.cliExitCode == 0) {
            EXPECT_EQ(r.out.rfind("System clock set from '127.0.0.1' port " + Port(server) + "; it now reads ", 0), 0u)
                << r.out;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err, std::string("System clock not set: ") + c.cliReason + "\n");
        }
        if (timedated) {
            const auto calls = timedated->Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].usec, 978307200LL * 1'000'000);
            EXPECT_FALSE(calls[0].relative);
            EXPECT_TRUE(calls[0].interactive);
        }
    }
}

}  // namespace
