#pragma once
// Check mode: one status line per host in the form monitoring systems read from their
// plugins ("TIME OK - ... | perfdata"), with the plugins' exit codes.

#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/HostQuery.h"

namespace cli {

enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// The worse of two states: CRITICAL, then WARNING, then UNKNOWN, then OK.
CheckState WorseState(CheckState a, CheckState b);

struct Thresholds {
    std::optional<double> warningSeconds;   // a larger difference, either way, warns
    std::optional<double> criticalSeconds;  // a larger difference is critical
};

struct CheckResult {
    CheckState state = CheckState::Unknown;
    std::string line;  // the status line with its performance data, and a newline
};

// The verdict on one host. A difference beyond a threshold warns or is critical; a server
// that sent no time, or that did not answer within a bound, is CRITICAL; a refused or
// failed connect and a close before the count are UNKNOWN.
CheckResult CheckHostOutcome(const HostOutcome& outcome, const Thresholds& thresholds, Protocol protocol);

}  // namespace cli
