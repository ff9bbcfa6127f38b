// One time query (connect, four bytes, close) through TIdTime against the scripted
// loopback server, beside the same exchange on raw sockets, so the client layer's own
// cost shows as a ratio.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

namespace {

constexpr std::uint32_t kCount = 3574368000u;

// Built on the first call and kept until the process ends, so both benchmarks query one server on
// one port.
timeserver::ScriptedTimeServer& Server() {
    static timeserver::ScriptedTimeServer server(timeserver::CountThenClose(kCount));
    return server;
}

// The client is set up, and the server started through Server(), before the loop, so only the
// DateTimeCard calls are timed.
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
    // TCP may hand over the four bytes in pieces, so each recv appends after what has arrived. End
    // of stream or an error leaves the loop early, and the short count is turned into an exception
    // only after the socket is closed.
    while (got < 4) {
        const ssize_t n = ::recv(fd, bytes + got, 4 - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < 4) throw std::runtime_error("short read");
    // Most significant byte first: 213, 12, 135, 0 give 3574368000. Each byte is widened before
    // its shift, since 213 << 24 would not fit a signed int.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

void BM_RawConnectRecvClose(benchmark::State& state) {
    const std::uint16_t port = Server().Port();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawQuery(port));
    }
}

// Wall-clock time, because a query spends part of its time waiting on the socket, which CPU time
// would leave out.
BENCHMARK(BM_DateTimeCard)->UseRealTime();
BENCHMARK(BM_RawConnectRecvClose)->UseRealTime();

// Keeps each repetition's real time per iteration, so that the end can show min, median
// and max of both and the ratio of the medians.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and median;
            // counted as samples, they would distort the figures.
            if (run.run_type != Run::RT_Iteration) continue;
            // The multiplier is units per second, so 50 us becomes 50 / 1e6 * 1e9 = 50000 ns. The
            // key is the bare function name, without suffixes such as the real-time mark, which
            // main relies on to find it.
            perIterationNs[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                                 benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> perIterationNs;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; four
// values give the mean of the second and third.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRow(const char* label, const std::vector<double>& ns) {
    std::printf("  %-28s min %7.1f  median %7.1f  max %7.1f us  (%zu repetitions)\n", label,
                *std::min_element(ns.begin(), ns.end()) / 1000.0, Median(ns) / 1000.0,
                *std::max_element(ns.begin(), ns.end()) / 1000.0, ns.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Ten repetitions unless asked otherwise, so that the spread shows.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=10";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) repetitionsGiven = true;
    }
    // Goes right after the program name, before Initialize reads the flags.
    if (!repetitionsGiven) args.insert(args.begin() + 1, repetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize has removed the flags it knows and lowered count, so whatever remains is a
    // mistyped argument.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto client = reporter.perIterationNs.find("BM_DateTimeCard");
    const auto raw = reporter.perIterationNs.find("BM_RawConnectRecvClose");
    // A benchmark filter can leave either one out, and then there is no ratio to print.
    if (client != reporter.perIterationNs.end() && raw != reporter.perIterationNs.end()) {
        std::printf("\nOne query on loopback, real time per query:\n");
        PrintRow("TIdTime::DateTimeCard", client->second);
        PrintRow("raw connect/recv/close", raw->second);
        std::printf("  ratio DateTimeCard / raw (medians): %.2f\n", Median(client->second) / Median(raw->second));
    }
    benchmark::Shutdown();
    return 0;
}
