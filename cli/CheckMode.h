#pragma once
// Check mode: one status line per host in the form monitoring systems read from their
// plugins ("NTP OK - ... | perfdata"), with the plugins' exit codes.

#include <string>

#include "cli/HostQuery.h"
#include "core/measure/ServerAddress.h"

namespace cli {

enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// The worse of two states: CRITICAL, then WARNING, then UNKNOWN, then OK.
CheckState WorseState(CheckState a, CheckState b);

struct Thresholds {
    double warningSeconds = 0;   // a larger offset, either way, warns
    double criticalSeconds = 0;  // a larger offset is critical
};

struct CheckResult {
    CheckState state = CheckState::Unknown;
    std::string line;  // the status line with its performance data, and a newline
};

// The service name that opens a protocol's status lines: TIME, NTP or NTS.
const char* ServiceName(sources::ServerProtocol protocol);

// The verdict on one host, asked with the protocol of its address. An offset beyond a
// threshold warns or is critical. No offset is CRITICAL where the server could be asked
// and gave none a check can trust: no answer, a count of 0, a kiss-o'-death, a clock that
// is not synchronised, an answer that is unusable or not authenticated, a failed key
// exchange; and, as check_ntp_time has it, an SNTP or NTS port that refuses. A query that
// could not be made (a name that does not resolve, an unreachable network), a Time
// Protocol port that refuses and a close before the count are UNKNOWN, as check_time has it.
// An NTS host's answer counts only authenticated: one that is not is CRITICAL.
CheckResult CheckHostOutcome(const HostOutcome& outcome, const Thresholds& thresholds);

// The status line of a usage error, "NTP UNKNOWN - usage error: ...", for the service of
// the options (NTS with --nts, NTP with -n, else TIME); the error is escaped already, and a
// '|' in it cannot start performance data.
std::string UsageErrorLine(const ParseResult& parsed);

}  // namespace cli
