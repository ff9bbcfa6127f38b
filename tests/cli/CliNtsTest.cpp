// sarnovik-cli against chronyd as an NTS server on loopback, its clock 2.5 s ahead of ours:
// the program a user runs hands NTS to its sibling built with OpenSSL, and the answers are
// printed, checked and used to step the clock (a stand-in time service takes the step).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"
#include "tests/support/LoopbackUdp.h"
#include "tests/support/NtsTestServers.h"
#include "tests/support/ScriptedNtsKeServer.h"
#include "tests/support/ScriptedUdpServer.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/SpecialFiles.h"

namespace {

using clitest::CliRun;
using clitest::Lines;
using clitest::RunCli;

constexpr double kServerAheadMs = 2500.0;
// An offset measured on loopback is off by half its delay and the clocks' readings on a
// loaded machine.
constexpr double kOffsetMarginMs = 50.0;

// The test program's one chronyd, 2.5 s ahead.
const ntstest::NtsServerEndpoints& Server() { return ntstest::SharedChronyNtsServer().Endpoints(); }

class CliNts : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            server = Server();
        } catch (const std::exception& e) {
            FAIL() << "the NTS server could not be started: " << e.what();
        }
        ke = std::to_string(server.kePort);
    }
    ntstest::NtsServerEndpoints server;
    std::string ke;
};

// --nts with -o, and the address form nts://host:port without it, give the same report.
TEST_F(CliNts, PrintsTheAuthenticatedAnswer) {
    const std::vector<std::vector<std::string>> forms = {
        {"--nts", "--ca-file", server.caFile, "-o", ke, "127.0.0.1"},
        {"--ca-file", server.caFile, "nts://127.0.0.1:" + ke},
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(args.back());
        const CliRun text = RunCli(args);
        ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
        const auto lines = Lines(text.out);
        ASSERT_EQ(lines.size(), 1u) << text.out;
        EXPECT_EQ(lines[0].rfind("127.0.0.1:" + ke + ": 20", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(", authenticated by NTS (NTP server 127.0.0.1:" + std::to_string(server.ntpPort) + ")"),
                  std::string::npos)
            << lines[0];

        std::vector<std::string> longArgs = args;
        longArgs.push_back("-l");
        const CliRun longForm = RunCli(longArgs);
        ASSERT_EQ(longForm.exitCode, 0) << longForm.out << longForm.err;
        const auto longLines = Lines(longForm.out);
        ASSERT_FALSE(longLines.empty());
        EXPECT_EQ(longLines[0], "Server:       127.0.0.1:" + ke + ", NTS key exchange; NTP server 127.0.0.1:" +
                                    std::to_string(server.ntpPort) + ", answers authenticated");

        std::vector<std::string> jsonArgs = args;
        jsonArgs.push_back("--json");
        const CliRun json = RunCli(jsonArgs);
        ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["authenticated"], true);
        EXPECT_EQ(j["ntp_host"], "127.0.0.1");
        EXPECT_EQ(j["ntp_port"], server.ntpPort);
        EXPECT_EQ(j["port"], server.kePort);
        EXPECT_NEAR(j["offset_ms"].get<double>(), kServerAheadMs, kOffsetMarginMs) << json.out;
    }
}

// Several servers on one line: the authenticated one says so, the plain SNTP one does not.
TEST_F(CliNts, OneLinePerServerSaysWhichIsAuthenticated) {
    const CliRun r = RunCli(
        {"--ca-file", server.caFile, "nts://127.0.0.1:" + ke, "ntp://127.0.0.1:" + std::to_string(server.ntpPort)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_NE(lines[0].find(", authenticated by NTS (NTP server 127.0.0.1:" + std::to_string(server.ntpPort) + ")"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].find("authenticated"), std::string::npos) << lines[1];
}

// A server whose certificate no trusted authority issued gives no time: one line that says
// why, and CRITICAL in check mode.
TEST_F(CliNts, AnUntrustedCertificateGivesNoTime) {
    const CliRun r = RunCli({"--nts", "-o", ke, "127.0.0.1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "127.0.0.1:" + ke +
                         ": the certificate of 127.0.0.1 is not issued by an authority this computer trusts\n");
    const CliRun json = RunCli({"--json", "--nts", "-o", ke, "127.0.0.1"});
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["cause"], "certificate");
    EXPECT_EQ(j["detail"], "unknown-issuer");

    const CliRun check = RunCli({"--check", "--nts", "-o", ke, "127.0.0.1"});
    EXPECT_EQ(check.exitCode, 2) << check.out;
    EXPECT_EQ(check.out.rfind("NTS CRITICAL - 127.0.0.1:" + ke + ": the certificate of 127.0.0.1 is not issued", 0), 0u)
        << check.out;
    EXPECT_EQ(Lines(check.out).size(), 1u) << check.out;
}

// A key exchange that succeeds, then an NTP server that refuses or stays silent: the line
// names the key-exchange server as asked, and the NTP server where the failure was.
TEST(CliNtsNtpServer, AFailureAfterTheKeyExchangeNamesTheNtpServer) {
    timeserver::lo::SocketsUp up;
    std::uint16_t refusedPort = 0;
    timeserver::lo::Close(timeserver::lo::BoundUdp("127.0.0.1", refusedPort));  // freed: "port unreachable"
    timeserver::ScriptedUdpServer silent{timeserver::UdpScript{}};
    struct Case {
        const char* name;
        std::uint16_t ntpPort;
        const char* cause;
        const char* text;
    };
    for (const Case& c : {Case{"refused", refusedPort, "refused", "connection refused (socket error 10061)"},
                          Case{"silent", silent.Port(), "no-answer", "no answer (read timed out)"}}) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
            ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply(8, "127.0.0.1", c.ntpPort)}, why);
        ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
        const std::string kePort = std::to_string(ke->Port());
        const std::string ntp = "127.0.0.1:" + std::to_string(c.ntpPort);
        const std::vector<std::string> args{"--timeout", "300", "--ca-file", ntstest::CertificatePem("server"),
                                            "nts://127.0.0.1:" + kePort};
        const CliRun text = RunCli(args);
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err,
                  "127.0.0.1:" + kePort + ": NTP server " + ntp + " (named by the key exchange): " + c.text + "\n");
        std::vector<std::string> jsonArgs = args;
        jsonArgs.push_back("--json");
        const CliRun json = RunCli(jsonArgs);
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["port"], ke->Port());
        EXPECT_EQ(j["cause"], c.cause);
        EXPECT_EQ(j["ntp_host"], "127.0.0.1");
        EXPECT_EQ(j["ntp_port"], c.ntpPort);
    }
}

// Check mode judges the authenticated offset against the thresholds (2.5 s: warning at 1,
// critical at 2, fine at 10).
TEST_F(CliNts, CheckModeJudgesTheOffset) {
    struct Case {
        const char* warning;
        const char* critical;
        int expected;
        const char* state;
    };
    for (const Case& c : {Case{"10", "20", 0, "OK"}, Case{"1", "10", 1, "WARNING"}, Case{"1", "2", 2, "CRITICAL"}}) {
        const CliRun r = RunCli(
            {"--check", "--nts", "--ca-file", server.caFile, "-w", c.warning, "-c", c.critical, "-o", ke, "127.0.0.1"});
        EXPECT_EQ(r.exitCode, c.expected) << r.out << r.err;
        const std::string head = std::string("NTS ") + c.state + " - Offset ";
        ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_NEAR(std::stod(r.out.substr(head.size())) * 1e3, kServerAheadMs, kOffsetMarginMs) << r.out;
        EXPECT_NE(r.out.find(", authenticated (127.0.0.1:" + ke + ")"), std::string::npos) << r.out;
    }
}

// --sync with NTS, as a user with no right: the stand-in time service is asked to step the
// clock by the authenticated offset.
TEST_F(CliNts, SyncStepsByTheAuthenticatedOffset) {
    bustest::PrivateSystemBus bus;  // the children inherit its address
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    const CliRun r = RunCli({"--sync", "--json", "--nts", "--ca-file", server.caFile, "-o", ke, "127.0.0.1"},
                            /*isolated=*/false, /*asNobody=*/true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].relative);
    EXPECT_NEAR(static_cast<double>(calls[0].usec) / 1e3, kServerAheadMs, kOffsetMarginMs);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["synced"], true);
    EXPECT_EQ(j["authenticated"], true);
    EXPECT_EQ(j["stepped_ms"].get<double>(), static_cast<double>(calls[0].usec) / 1e3) << r.out;
}

// An authenticated server and two plain SNTP servers that agree on a forged time: the NTS
// server decides, the SNTP servers are named as left out. The same NTP server asked once by
// NTS and once as plain SNTP is one server, counted by its authenticated answer.
TEST_F(CliNts, AuthenticatedAnswersOutrankForgedOnes) {
    bustest::PrivateSystemBus bus;
    bus.UseBus();
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    timeserver::ScriptedUdpServer liar1{{timeserver::NtpAnswer(900'000'000'000)}};
    timeserver::ScriptedUdpServer liar2{{timeserver::NtpAnswer(900'000'000'000)}};
    const std::string l1 = "127.0.0.1:" + std::to_string(liar1.Port());
    const std::string l2 = "127.0.0.1:" + std::to_string(liar2.Port());
    const std::string nts = "127.0.0.1:" + ke;
    CliRun r = RunCli({"-s", "--ca-file", server.caFile, "nts://" + nts, "ntp://" + l1, "ntp://" + l2},
                      /*isolated=*/false, /*asNobody=*/true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    auto calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(static_cast<double>(calls[0].usec) / 1e3, kServerAheadMs, kOffsetMarginMs);
    EXPECT_NE(r.out.find("Agreeing: 1 of 3 (" + nts + " (authenticated)); falsetickers, left out: " + l1 +
                         " (offset +900.000 s), " + l2 + " (offset +900.000 s)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", the offset 1 of the 1 NTS servers asked agree on (authenticated), with 0 "
                         "unauthenticated that agree with them; it now reads "),
              std::string::npos)
        << r.out;

    // JSON: "authenticated" true for the NTS answer alone.
    timedated.ClearCalls();
    r = RunCli({"-s", "--json", "--ca-file", server.caFile, "nts://" + nts, "ntp://" + l1, "ntp://" + l2}, false, true);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["authenticated"], true);
    EXPECT_EQ(nlohmann::json::parse(lines[1]).count("authenticated"), 0u);
    const auto sync = nlohmann::json::parse(lines[3]);
    EXPECT_EQ(sync["synced"], true);
    EXPECT_EQ(sync["authenticated_decide"], true);
    EXPECT_EQ(sync["servers"][0]["authenticated"], true);
    EXPECT_EQ(sync["servers"][1]["authenticated"], false);
    EXPECT_EQ(sync["servers"][1]["left_out"], "falseticker");

    // The NTS server's own NTP port asked as plain SNTP first: one server, its authenticated
    // answer kept.
    timedated.ClearCalls();
    const std::string ntp = "127.0.0.1:" + std::to_string(server.ntpPort);
    r = RunCli({"-s", "--ca-file", server.caFile, "ntp://" + ntp, "nts://" + nts}, false, true);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Agreeing: 1 of 1 (" + nts + " (authenticated)); counted once: " + ntp +
                         " is the same server as " + nts + "\n"),
              std::string::npos)
        << r.out;
    calls = timedated.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(static_cast<double>(calls[0].usec) / 1e3, kServerAheadMs, kOffsetMarginMs);
}

// A key-exchange server that sends a byte every 20 ms, so that no wait of 2.5 s runs out:
// the whole key exchange is given up on after 10 s, and check mode says so instead of waiting
// for as long as the server drags on.
TEST(CliNtsDeadline, ATricklingKeyExchangeEndsWithinTenSeconds) {
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply(), false, /*trickleMs=*/20}, why);
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    const std::string server = "127.0.0.1:" + std::to_string(ke->Port());
    const auto start = std::chrono::steady_clock::now();
    const CliRun check = RunCli({"--check", "--ca-file", ntstest::CertificatePem("server"), "nts://" + server});
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(check.exitCode, 2) << check.out << check.err;
    EXPECT_EQ(check.out.rfind("NTS CRITICAL - " + server + ": the NTS key exchange with " + server +
                                  " did not finish within 10 s|time=",
                              0),
              0u)
        << check.out;
    EXPECT_GE(spent, std::chrono::seconds(10));
    EXPECT_LT(spent, std::chrono::seconds(16)) << "far past the deadline";
}

// A CA file that is no regular file is refused at once, named, before any connection: a
// FIFO would otherwise hold the program until something writes to it.
TEST(CliNtsCaFile, ThatIsNoRegularFileIsRefusedAtOnce) {
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply()}, why);
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    const filetest::TempFolder folder;
    ASSERT_TRUE(filetest::MakeFifo(folder.File("fifo.pem")));
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{folder.File("fifo.pem"), "it is a FIFO, not a regular file"},
                          Case{folder.Path(), "it is a directory, not a regular file"},
                          Case{"/dev/null", "it is a device, not a regular file"}}) {
        SCOPED_TRACE(c.path);
        const std::string server = "127.0.0.1:" + std::to_string(ke->Port());
        const auto start = std::chrono::steady_clock::now();
        const CliRun text = RunCli({"--ca-file", c.path, "nts://" + server});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.err, server + ": the certificate authorities in " + c.path + " cannot be read: " + c.why + "\n");
        const CliRun json = RunCli({"--json", "--ca-file", c.path, "nts://" + server});
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["cause"], "key-exchange");
        EXPECT_EQ(j["detail"], "trust-file");
    }
    EXPECT_EQ(ke->Accepted(), 0u) << "the server was asked";
}

// 200 NTS hosts within a low bound on the address space: memory runs out for some, and
// each of those is that host's own failure ("out of memory", UNKNOWN in check mode), never
// an abort nor a fault blamed on the server.
TEST_F(CliNts, ManyHostsShortOfMemoryEachGetTheirOwnLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space at start";
#endif
    constexpr int kHosts = 200;
    const std::string host = "127.0.0.1:" + ke;
    std::vector<std::string> args{"--ca-file", server.caFile};
    for (int i = 0; i < kHosts; ++i) args.push_back("nts://" + host);
    std::vector<std::string> checkArgs = args;
    checkArgs.insert(checkArgs.begin(), "--check");
    for (const rlim_t megabytes : {100u, 200u, 400u}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        const std::vector<clitest::ChildLimit> limits{{RLIMIT_AS, megabytes << 20}};
        const CliRun r = RunCli(args, false, false, limits);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.err;
        const auto answers = r.out.empty() ? std::vector<std::string>{} : Lines(r.out);
        const auto failures = r.err.empty() ? std::vector<std::string>{} : Lines(r.err);
        EXPECT_EQ(answers.size() + failures.size(), static_cast<std::size_t>(kHosts)) << r.err;
        for (const std::string& line : answers) EXPECT_EQ(line.rfind(host + ": 20", 0), 0u) << line;
        for (const std::string& line : failures) {
            EXPECT_EQ(line.rfind(host + ": ", 0), 0u) << line;
            // Memory that ran out is never blamed on the certificate or the server's TLS.
            for (const char* blame : {"certificate", "bad_alloc", "malloc", "internal error", "initialization error",
                                      "TLS context", "ciphers"}) {
                EXPECT_EQ(line.find(blame), std::string::npos) << line;
            }
        }

        const CliRun check = RunCli(checkArgs, false, false, limits);
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.exitCode << check.out << check.err;
        const auto states = Lines(check.out);
        EXPECT_EQ(states.size(), static_cast<std::size_t>(kHosts)) << check.err;
        for (const std::string& line : states) {
            if (line.rfind("NTS OK - ", 0) == 0) continue;
            EXPECT_EQ(line.rfind("NTS UNKNOWN - " + host + ": out of memory|", 0), 0u) << line;
        }
    }
}

// A build without NTS in the place of sarnovik-cli-nts (a copy of the program, or a link to
// it) is not run again and again: it says NTS is not available, once.
TEST(CliNtsHandover, ABuildWithoutNtsInItsPlaceSaysSoOnce) {
    struct Case {
        const char* name;
        bool link;
        std::string said;  // after "NTS is not available: FOLDER/sarnovik-cli-nts "
    };
    for (const Case& c : {Case{"a copy", false, "was started to ask with NTS but is itself a build without NTS"},
                          Case{"a link", true, "is this program itself, a build without NTS"}}) {
        SCOPED_TRACE(c.name);
        char folder[] = "/tmp/sarnovik-cli-self-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        chmod(folder, 0755);
        const std::string program = std::string(folder) + "/sarnovik-cli";
        const std::string nts = std::string(folder) + "/sarnovik-cli-nts";
        std::filesystem::copy_file(SARNOVIK_CLI_PATH, program);
        if (c.link) {
            std::filesystem::create_symlink("sarnovik-cli", nts);
        } else {
            std::filesystem::copy_file(SARNOVIK_CLI_PATH, nts);
        }
        // A bound on its processor time: a program that runs itself for ever is stopped.
        const std::vector<clitest::ChildLimit> limits{{RLIMIT_CPU, 10}};
        const CliRun r = clitest::RunProgram(program, {"--nts", "127.0.0.1"}, false, false, limits);
        const CliRun check = clitest::RunProgram(program, {"--check", "nts://127.0.0.1"}, false, false, limits);
        std::filesystem::remove_all(folder);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "sarnovik-cli: NTS is not available: " + nts + " " + c.said + "\n");
        EXPECT_EQ(check.exitCode, 3);
        EXPECT_EQ(check.out, "NTS UNKNOWN - NTS is not available: " + nts + " " + c.said + "\n");
    }
}

// Without its sibling beside it (nor installed) the program says NTS cannot be had, and
// still answers everything else.
TEST(CliNtsHandover, WithoutTheNtsProgramNtsIsRefusedInOneLine) {
    if (access(SARNOVIK_LIBEXEC_NTS_PATH, X_OK) == 0) GTEST_SKIP() << SARNOVIK_LIBEXEC_NTS_PATH << " is installed";
    char folder[] = "/tmp/sarnovik-cli-alone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string alone = std::string(folder) + "/sarnovik-cli";
    std::filesystem::copy_file(SARNOVIK_CLI_PATH, alone);
    chmod(folder, 0755);
    const CliRun r = clitest::RunProgram(alone, {"--nts", "127.0.0.1"});
    const CliRun check = clitest::RunProgram(alone, {"--check", "nts://127.0.0.1"});
    const CliRun help = clitest::RunProgram(alone, {"--version"});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("sarnovik-cli: NTS is not available: sarnovik-cli-nts could not be started (", 0), 0u)
        << r.err;
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_EQ(check.out.rfind("NTS UNKNOWN - NTS is not available", 0), 0u) << check.out;
    EXPECT_EQ(help.exitCode, 0);
}

}  // namespace
