// How close the NTS client's offset comes to a known one, beside chronyd -Q on the same NTS
// server in the same run, and how long one whole query with its key exchange takes.
//
// The server is chronyd as the tests run it (tests/support/nts-chronyd.sh): an NTS-KE and
// NTP server on 127.0.0.1 whose clock runs a known 2.5 s ahead under faketime, with the
// right to set the clock dropped. The error of a query is the measured offset minus 2.5 s.
// chronyd -Q (query only: never sets the clock, and runs with CAP_SYS_TIME dropped too) asks
// the same server with `server 127.0.0.1 port P nts ntsport Q iburst maxsamples 1`.
//
// nts_accuracy [--queries N] [--peer-queries M] [--exchanges K]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/protocols/nts/NtsClient.h"
#include "tests/support/NtsTestServers.h"

namespace {

constexpr double kServerAheadSeconds = 2.5;

struct Figures {
    std::size_t runs = 0;
    std::size_t failed = 0;
    double median = 0;
    double max = 0;
};

Figures Summarise(std::vector<double> values, std::size_t failed) {
    Figures f;
    f.runs = values.size();
    f.failed = failed;
    if (values.empty()) return f;
    for (double& v : values) v = std::fabs(v);
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    f.max = values.back();
    return f;
}

std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// chronyd -Q prints "System clock wrong by 2.500123 seconds (ignored)": positive when the
// clock is behind the server, as our offset is.
std::optional<double> ChronyOffset(const std::string& out) {
    const char* key = "System clock wrong by ";
    const std::size_t at = out.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(out.c_str() + at + std::strlen(key), nullptr);
}

void Configure(nts::TNtsClient& client, const ntstest::NtsServerEndpoints& e) {
    client.SetHost("127.0.0.1");
    client.SetPort(e.kePort);
    client.SetCaFile(e.caFile);
}

}  // namespace

int main(int argc, char** argv) {
    int queries = 50;
    int peerQueries = 50;
    int exchanges = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--queries" && i + 1 < argc) {
            queries = std::atoi(argv[++i]);
        } else if (arg == "--peer-queries" && i + 1 < argc) {
            peerQueries = std::atoi(argv[++i]);
        } else if (arg == "--exchanges" && i + 1 < argc) {
            exchanges = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--queries N] [--peer-queries M] [--exchanges K]\n", argv[0]);
            return 2;
        }
    }

    ntstest::ChronyNtsServer server("+2.5s");
    const ntstest::NtsServerEndpoints e = server.Endpoints();
    std::printf("chronyd NTS server: NTS-KE 127.0.0.1:%u, NTP 127.0.0.1:%u, clock %+.1f s (faketime)\n", e.kePort,
                e.ntpPort, kServerAheadSeconds);

    // Our client: one object, so the first query runs the key exchange and the rest use cookies.
    std::vector<double> errorsUs;
    std::size_t failed = 0;
    std::size_t keyExchanges = 0;
    {
        nts::TNtsClient client;
        Configure(client, e);
        for (int i = 0; i < queries; ++i) {
            try {
                const nts::NtsResult r = client.Query();
                keyExchanges += r.keyExchanged ? 1 : 0;
                errorsUs.push_back((static_cast<double>(r.sample.offsetNs) - kServerAheadSeconds * 1e9) / 1e3);
            } catch (const std::exception& ex) {
                ++failed;
                std::fprintf(stderr, "sarnovik: %s\n", ex.what());
            }
        }
    }
    const Figures ours = Summarise(errorsUs, failed);
    std::printf("  %-10s runs %3zu  failed %zu  key exchanges %zu  |error| median %8.1f us  max %8.1f us\n", "sarnovik",
                ours.runs, ours.failed, keyExchanges, ours.median, ours.max);

    // chronyd -Q: a process per query, its own key exchange each time.
    char confPath[] = "/tmp/sarnovik-chrony-nts-XXXXXX";
    const int fd = ::mkstemp(confPath);
    if (fd < 0) return 1;
    const std::string conf = "server 127.0.0.1 port " + std::to_string(e.ntpPort) + " nts ntsport " +
                             std::to_string(e.kePort) + " iburst maxsamples 1\nntstrustedcerts " + e.caFile + "\n";
    if (::write(fd, conf.data(), conf.size()) != static_cast<ssize_t>(conf.size())) return 1;
    ::close(fd);
    const std::string chronyd =
        std::string("capsh --drop=cap_sys_time -- -c 'exec chronyd -Q -f ") + confPath + " -t 10' 2>&1";
    std::vector<double> peerUs;
    std::size_t peerFailed = 0;
    for (int i = 0; i < peerQueries; ++i) {
        const std::string out = Run(chronyd);
        const std::optional<double> offset = ChronyOffset(out);
        if (!offset) {
            if (++peerFailed == 1) std::fprintf(stderr, "chronyd -Q: %s\n", out.c_str());
            continue;
        }
        peerUs.push_back((*offset - kServerAheadSeconds) * 1e6);
    }
    ::unlink(confPath);
    const Figures peer = Summarise(peerUs, peerFailed);
    std::printf("  %-10s runs %3zu  failed %zu                   |error| median %8.1f us  max %8.1f us\n", "chronyd-Q",
                peer.runs, peer.failed, peer.median, peer.max);

    // One whole query with its key exchange: a fresh client each time.
    std::vector<double> wallMs;
    std::size_t wallFailed = 0;
    for (int i = 0; i < exchanges; ++i) {
        nts::TNtsClient client;
        Configure(client, e);
        const auto start = std::chrono::steady_clock::now();
        try {
            const nts::NtsResult r = client.Query();
            if (!r.keyExchanged) ++wallFailed;
            wallMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        } catch (const std::exception& ex) {
            ++wallFailed;
            std::fprintf(stderr, "query with key exchange: %s\n", ex.what());
        }
    }
    const Figures wall = Summarise(wallMs, wallFailed);
    std::printf("  query with key exchange: runs %zu  failed %zu  wall median %.2f ms  max %.2f ms\n", wall.runs,
                wall.failed, wall.median, wall.max);
    return 0;
}
