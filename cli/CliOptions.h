#pragma once
// Command-line options of sarnovik-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/measure/ServerAddress.h"
#include "core/measure/TimeSource.h"
#include "core/sync/ClockSync.h"
#include "core/sync/MeasureForSync.h"

namespace cli {

// How many hosts are asked at once when --jobs is not given.
constexpr unsigned kDefaultJobs = 32;
constexpr unsigned kMaxJobs = 4096;

// Check mode's thresholds when -w and -c are not given, in seconds: those of the
// Monitoring Plugins' check_ntp_time, for every protocol.
constexpr double kDefaultWarningSeconds = 60.0;
constexpr double kDefaultCriticalSeconds = 120.0;

enum class Mode {
    Print,  // print what each server sent (the default; -p)
    Sync,   // print what the server sent and set the system clock from it (-s)
    Check,  // one status line per host for monitoring systems (--check)
};

// How print mode shows its hosts.
enum class Output {
    Lines,    // one line per host (the default)
    Long,     // one host's every field, a line each (-l)
    Json,     // one JSON object per host (--json)
    Metrics,  // the OpenMetrics text of every host (--metrics, --metrics-file)
};

struct Options {
    std::vector<std::string> hosts;                 // as given: HOST arguments and -H, in order
    std::vector<sources::ServerAddress> addresses;  // each host read once (ParseServerAddress)
    // The protocol of a host without a scheme: -n, -u, --nts, else the Time Protocol over TCP.
    sources::ServerProtocol protocol = sources::ServerProtocol::TimeProtocol;
    std::uint16_t port = sources::DefaultPort(sources::ServerProtocol::TimeProtocol);  // -o, else the protocol's
    std::int32_t timeoutMs = sources::kDefaultReadTimeoutMs;            // read bound; 0 and -1 wait without limit
    std::int32_t connectTimeoutMs = sources::kDefaultConnectTimeoutMs;  // 0 leaves it to the system
    double baseDate = 2.0;                                              // TDateTime of count 0
    Mode mode = Mode::Print;
    Output output = Output::Lines;
    // Check mode: a difference whose size is above these many seconds is a warning or
    // critical.
    double warningSeconds = kDefaultWarningSeconds;
    double criticalSeconds = kDefaultCriticalSeconds;
    unsigned jobs = kDefaultJobs;  // hosts asked at once
    // Sync mode: the largest step the clock may take, in seconds; 0 means no bound.
    std::int64_t maxStepSeconds = clocksync::kDefaultMaxStepSeconds;
    // Sync mode: requests to each SNTP or NTS server, the lowest-delay answer kept (--samples).
    int samples = clocksync::kDefaultSyncSamples;
    // Sync mode: the file that keeps the clock's last set between runs (--state-file); empty:
    // none, and no drift limit.
    std::string stateFile;
    // NTS: the authorities the key exchange trusts, a PEM file; empty: the system's.
    std::string caFile;
    // --require-auth: sync mode takes authenticated (NTS) answers only (Policy::requireAuth).
    bool requireAuth = false;
    // --metrics-file: where the metrics go instead of standard output.
    std::string metricsFile;
    bool help = false;
    bool version = false;
};

struct ParseResult {
    std::optional<Options> options;  // set on success
    std::string error;               // one line saying what is wrong otherwise
    // The words asked for check mode (--check), so that even a usage error is answered
    // with a status line a monitoring system reads; with -n its service name is NTP.
    bool checkWanted = false;
    bool ntpWanted = false;
    bool ntsWanted = false;  // --nts: the service name is NTS
};

// The address a HOST names: the protocol of its form (ntp:// is SNTP), else the one of
// the options (-n, -u, --nts, the Time Protocol over TCP); its port, else the options' port.
sources::ServerAddress AddressOf(const std::string& host, const Options& o);

// Whether any host asks with NTS.
bool NeedsNts(const Options& o);

// rdate-style: short options cluster ("-ps") and take attached values ("-o37"); long
// options take "--name value" or "--name=value"; "--" ends the options. Every check that
// needs no network is made here, so a usage error never follows a connect.
ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace cli
