#pragma once
// Command-line options of sarnovik-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/measure/TimeSource.h"

namespace cli {

// How many hosts are asked at once when --jobs is not given.
constexpr unsigned kDefaultJobs = 32;
constexpr unsigned kMaxJobs = 1024;

// The protocol a query speaks, with rdate's letters: the Time Protocol over TCP (the
// default), SNTP (-n) and the Time Protocol over UDP (-u); NTS (--nts) has no letter.
enum class Protocol { TimeTcp, Sntp, TimeUdp, Nts };

// The port asked when -o is not given.
std::uint16_t DefaultPort(Protocol protocol);

enum class Mode {
    Print,  // print what each server sent (the default; -p)
    Sync,   // print what the server sent and set the system clock from it (-s)
    Check,  // one status line per host for monitoring systems (--check)
};

struct Options {
    std::vector<std::string> hosts;                                     // each passed to the client exactly as given
    std::uint16_t port = 37;                                            // -o, else DefaultPort(protocol)
    std::int32_t timeoutMs = 2500;                                      // read bound; 0 and -1 wait without limit
    std::int32_t connectTimeoutMs = sources::kDefaultConnectTimeoutMs;  // 0 leaves it to the system
    double baseDate = 2.0;                                              // TDateTime of count 0
    Protocol protocol = Protocol::TimeTcp;
    Mode mode = Mode::Print;
    // Check mode: a difference whose size is above these many seconds is a warning or
    // critical; unset thresholds never trigger.
    std::optional<double> warningSeconds;
    std::optional<double> criticalSeconds;
    unsigned jobs = kDefaultJobs;  // hosts asked at once
    // Sync mode: the largest step the clock may take, in seconds; 0 means no bound.
    std::int64_t maxStepSeconds = 1000;
    // NTS: the authorities the key exchange trusts, a PEM file; empty: the system's.
    std::string caFile;
    bool json = false;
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
};

// The address a HOST names: the protocol of its form (ntp:// is SNTP), else the one of
// the options (-n, -u, the Time Protocol over TCP); its port, else the options' port.
sources::ServerAddress AddressOf(const std::string& host, const Options& o);

// Whether any host asks with NTS.
bool NeedsNts(const Options& o);

// rdate-style: short options cluster ("-ps") and take attached values ("-o37"); long
// options take "--name value" or "--name=value"; "--" ends the options. Every check that
// needs no network is made here, so a usage error never follows a connect.
ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace cli
