// How close the SNTP client's offset comes to a known one, beside sntp and chronyd -Q on
// the same server in the same run. The scripted server answers on 127.0.0.2:123 (sntp
// asks port 123 only, so this needs the right to bind it) with its real-time clock plus
// a known offset; the error of a query is the measured offset minus the known one.
// Neither peer is ever asked to set the clock: sntp runs without -s/-S, chronyd with -Q.
//
// Rows: "sarnovik" is one client in this process asking N times; "sntp_query" is the
// same client as a process per query (bench/sntp_query.cpp), as the peers run.
//
// sntp_accuracy [--queries N] [--peer-queries M] [--no-peers]
// sntp_accuracy --serve OFFSET_SECONDS     (serves until killed, for whole-process runs)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/protocols/sntp/SntpClient.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

constexpr const char* kServer = "127.0.0.2";

struct Figures {
    double requestsPerRun = 0;  // requests the server saw, per run
    std::size_t runs = 0;
    std::size_t failed = 0;
    double medianUs = 0;
    double maxUs = 0;
};

Figures Summarise(std::vector<double> errorsUs, std::size_t failed) {
    Figures f;
    f.runs = errorsUs.size();
    f.failed = failed;
    if (errorsUs.empty()) return f;
    for (double& e : errorsUs) e = std::fabs(e);
    std::sort(errorsUs.begin(), errorsUs.end());
    const std::size_t n = errorsUs.size();
    f.medianUs = n % 2 ? errorsUs[n / 2] : (errorsUs[n / 2 - 1] + errorsUs[n / 2]) / 2;
    f.maxUs = errorsUs.back();
    return f;
}

// Everything the command wrote on its standard output; exit status in status.
std::string Run(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    status = ::pclose(pipe);
    return out;
}

// sntp prints "DATE TIME (+ZONE) +1.234567 +/- 0.000123 127.0.0.2 s2 no-leap".
std::optional<double> SntpOffset(const std::string& out) {
    const std::size_t pm = out.find("+/-");
    if (pm == std::string::npos) return std::nullopt;
    const std::size_t space = pm >= 2 ? out.rfind(' ', pm - 2) : std::string::npos;
    const std::size_t start = space == std::string::npos ? 0 : space + 1;  // sntp_query: first
    return std::strtod(out.c_str() + start, nullptr);
}

// chronyd -Q prints "System clock wrong by 1.234567 seconds (ignored)": positive when the
// clock is behind the server, as our offset is.
std::optional<double> ChronyOffset(const std::string& out) {
    const char* key = "System clock wrong by ";
    const std::size_t at = out.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(out.c_str() + at + std::strlen(key), nullptr);
}

Figures Ours(std::int64_t offsetNs, int queries) {
    sntp::TSntpClient client;
    client.SetHost(kServer);
    std::vector<double> errors;
    std::size_t failed = 0;
    for (int i = 0; i < queries; ++i) {
        try {
            const sntp::SntpResult r = client.Query();
            errors.push_back(static_cast<double>(r.offsetNs - offsetNs) / 1e3);
        } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "ours: %s\n", e.what());
        }
    }
    return Summarise(errors, failed);
}

Figures Peer(const std::string& command, std::optional<double> (*parse)(const std::string&), std::int64_t offsetNs,
             int queries) {
    std::vector<double> errors;
    std::size_t failed = 0;
    for (int i = 0; i < queries; ++i) {
        int status = 0;
        const std::string out = Run(command + " 2>&1", status);
        const std::optional<double> offset = parse(out);
        if (!offset) {
            ++failed;
            if (failed == 1) std::fprintf(stderr, "%s: %s\n", command.c_str(), out.c_str());
            continue;
        }
        errors.push_back((*offset * 1e9 - static_cast<double>(offsetNs)) / 1e3);
    }
    return Summarise(errors, failed);
}

void Print(const char* who, Figures f, const timeserver::ScriptedUdpServer& server, std::size_t& requestsBefore,
           int runs) {
    const std::size_t requests = server.Requests();
    f.requestsPerRun = runs > 0 ? static_cast<double>(requests - requestsBefore) / runs : 0;
    requestsBefore = requests;
    std::printf("  %-10s runs %3zu  failed %zu  requests/run %4.1f  |error| median %9.1f us  max %9.1f us\n", who,
                f.runs, f.failed, f.requestsPerRun, f.medianUs, f.maxUs);
}

bool ChronydLeftRunning() {
    int status = 0;
    const std::string out = Run("pgrep -x chronyd", status);
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    int queries = 100;
    int peerQueries = 100;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--serve" && i + 1 < argc) {
            const auto offsetNs = static_cast<std::int64_t>(std::llround(std::strtod(argv[++i], nullptr) * 1e9));
            timeserver::ScriptedUdpServer server({timeserver::NtpAnswer(offsetNs)}, kServer, 123);
            std::printf("serving on %s:123 with offset %+.6f s\n", kServer, static_cast<double>(offsetNs) / 1e9);
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        } else if (arg == "--queries" && i + 1 < argc) {
            queries = std::atoi(argv[++i]);
        } else if (arg == "--peer-queries" && i + 1 < argc) {
            peerQueries = std::atoi(argv[++i]);
        } else if (arg == "--no-peers") {
            peers = false;
        } else {
            std::fprintf(stderr, "usage: %s [--queries N] [--peer-queries M] [--no-peers] | --serve OFFSET\n", argv[0]);
            return 2;
        }
    }

    // chronyd's own configuration: the one server, one sample, nothing written anywhere.
    char confPath[] = "/tmp/sarnovik-chrony-XXXXXX";
    const int confFd = ::mkstemp(confPath);
    if (confFd < 0) return 1;
    const std::string conf = std::string("server ") + kServer + " iburst maxsamples 1\n";
    if (::write(confFd, conf.data(), conf.size()) != static_cast<ssize_t>(conf.size())) return 1;
    ::close(confFd);
    std::string queryProgram = argv[0];
    const std::size_t slash = queryProgram.rfind('/');
    queryProgram = (slash == std::string::npos ? std::string() : queryProgram.substr(0, slash + 1)) + "sntp_query";
    const std::string chronyd = std::string("chronyd -Q -f ") + confPath + " -t 5";

    const std::int64_t offsets[] = {1'234'567'000, -3'600'250'000'000, 500'000};
    for (const std::int64_t offsetNs : offsets) {
        timeserver::ScriptedUdpServer server({timeserver::NtpAnswer(offsetNs)}, kServer, 123);
        std::printf("offset %+.6f s\n", static_cast<double>(offsetNs) / 1e9);
        std::size_t requests = 0;
        Print("sarnovik", Ours(offsetNs, queries), server, requests, queries);
        if (peers) {
            // The same client as a process of its own per query, as the peers run.
            Print("sntp_query", Peer(queryProgram + " " + kServer, SntpOffset, offsetNs, peerQueries), server, requests,
                  peerQueries);
            Print("sntp", Peer(std::string("sntp -t 2 ") + kServer, SntpOffset, offsetNs, peerQueries), server,
                  requests, peerQueries);
            Print("chronyd-Q", Peer(chronyd, ChronyOffset, offsetNs, peerQueries), server, requests, peerQueries);
        }
        std::fflush(stdout);
    }
    ::unlink(confPath);
    if (peers && ChronydLeftRunning()) std::printf("note: a chronyd process is still running\n");
    return 0;
}
