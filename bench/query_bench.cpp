// One time query (connect, four bytes, close) through TIdTime against the scripted
// loopback server, beside the same exchange on raw sockets, so the client layer's own
// cost shows as a ratio.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/support/ScriptedTimeServer.h"
#include "timeclient/IdTime.h"

namespace {

constexpr std::uint32_t kCount = 3574368000u;

timeserver::ScriptedTimeServer& Server() {
    static timeserver::ScriptedTimeServer server(timeserver::CountThenClose(kCount));
    return server;
}

void BM_DateTimeCard(benchmark::State& state) {
    timeclient::TIdTime time;
    time.SetHost("127.0.0.1");
    time.SetPort(Server().Port());
    for (auto _ : state) {
        benchmark::DoNotOptimize(time.DateTimeCard());
    }
}

// The least a client can do: socket, connect, recv until four bytes, close.
std::uint32_t RawQuery(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        throw std::runtime_error("connect");
    }
    unsigned char bytes[4];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = ::recv(fd, bytes + got, 4 - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < 4) throw std::runtime_error("short read");
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

void BM_RawConnectRecvClose(benchmark::State& state) {
    const std::uint16_t port = Server().Port();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawQuery(port));
    }
}

BENCHMARK(BM_DateTimeCard)->UseRealTime();
BENCHMARK(BM_RawConnectRecvClose)->UseRealTime();

// Keeps each benchmark's real time per iteration for the ratio printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean stands for the benchmark; else its one run.
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            const bool single = run.run_type == Run::RT_Iteration && !hasMean_.count(Name(run));
            if (mean) hasMean_.insert(Name(run));
            if (mean || single) {
                perIterationNs[Name(run)] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIterationNs;

private:
    static std::string Name(const Run& run) { return run.run_name.function_name; }
    std::set<std::string> hasMean_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto client = reporter.perIterationNs.find("BM_DateTimeCard");
    const auto raw = reporter.perIterationNs.find("BM_RawConnectRecvClose");
    if (client != reporter.perIterationNs.end() && raw != reporter.perIterationNs.end()) {
        std::printf("\nDateTimeCard / raw connect-recv-close: %.1f us / %.1f us = %.2f\n",
                    client->second / 1000.0, raw->second / 1000.0, client->second / raw->second);
    }
    benchmark::Shutdown();
    return 0;
}
