/*
 * Judges one host's outcome against the thresholds and writes the status line for it.
 * CheckHostOutcome tries the kinds of outcome in a fixed order: an unauthenticated NTS answer, an
 * SNTP or NTS answer, a count of 0, a Time Protocol count, and last a failure. Each branch picks a
 * state and hands Line a text and performance data. Server names and failure texts pass through
 * Safe, since a '|' in them would cut the text short.
 */
#include "cli/CheckMode.h"

#include <algorithm>
#include <cmath>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/Format.h"
#include "core/base/rtl/PrintableText.h"
#include "core/measure/FailureCause.h"

namespace cli {
namespace {

const char* StateName(CheckState s) {
    switch (s) {
        case CheckState::Ok:
            return "OK";
        case CheckState::Warning:
            return "WARNING";
        case CheckState::Critical:
            return "CRITICAL";
        case CheckState::Unknown:
            break;
    }
    return "UNKNOWN";
}

// Text on a status line: a '|' written \x7C, since it would start the performance data
// (the rest is escaped by rtl::PrintableText already).
std::string Safe(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') {
            out += "\\x7C";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Server(const HostOutcome& o) { return Safe(Endpoint(o.host, o.port)); }

// The fields after the value are warn, crit, min and max; only min is filled, as a duration cannot
// be below 0. A query of 0.25 s gives "time=0.250000s;;;0;".
std::string DurationData(const HostOutcome& o) { return "time=" + Printf("%.6f", o.seconds) + "s;;;0;"; }

// The parts join as "NTP OK - text|perfdata" and a newline. The caller passes text through Safe
// where it holds foreign words.
CheckResult Line(CheckState state, const HostOutcome& o, const std::string& text, const std::string& perfdata) {
    return {state,
            std::string(ServiceName(o.protocol)) + " " + StateName(state) + " - " + text + "|" + perfdata + "\n"};
}

// An offset known to within an error: the smallest size the measurement allows is judged,
// so that a correct whole-second server never warns.
CheckState AgainstThresholds(double offset, const Thresholds& t, double error) {
    // With a warning threshold of 0.5 and an error of 0.5, an offset of -0.7 counts as 0.2 and is
    // OK, while 1.2 counts as 0.7 and warns. The comparisons are strict, so a size equal to a
    // threshold does not trip it.
    const double size = std::max(0.0, std::fabs(offset) - error);
    if (size > t.criticalSeconds) return CheckState::Critical;
    if (size > t.warningSeconds) return CheckState::Warning;
    return CheckState::Ok;
}

// The Monitoring Plugins' perfdata: label=value[unit];warn;crit;min;max.
std::string OffsetData(double seconds, const Thresholds& t) {
    // The closing blank separates this item from the "time=" item that CheckHostOutcome appends.
    return "offset=" + Printf("%.6f", seconds) + "s;" + Shortest(t.warningSeconds) + ";" + Shortest(t.criticalSeconds) +
           ";; ";
}

bool IsNtp(const HostOutcome& o) {
    return o.protocol == sources::ServerProtocol::Sntp || o.protocol == sources::ServerProtocol::Nts;
}

// A failure's state: CRITICAL when the server was reached and gave no time a check can
// trust, UNKNOWN when the query could not be made.
CheckState StateOfFailure(const HostOutcome& o) {
    // The default takes in the causes where no usable exchange took place, such as a name that
    // does not resolve, and also NoTime, a close before the count.
    switch (sources::CauseOf(o)) {
        case sources::FailureCause::NoAnswer:
        case sources::FailureCause::KissOfDeath:
        case sources::FailureCause::NotSynchronised:
        case sources::FailureCause::BadAnswer:
        case sources::FailureCause::NotAuthenticated:
        case sources::FailureCause::Certificate:
        case sources::FailureCause::KeyExchange:
            return CheckState::Critical;
        case sources::FailureCause::Refused:
            // check_ntp_time: no answer from the NTP port; check_time: no connection.
            return IsNtp(o) ? CheckState::Critical : CheckState::Unknown;
        default:
            return CheckState::Unknown;
    }
}

}  // namespace

const char* ServiceName(sources::ServerProtocol p) {
    switch (p) {
        case sources::ServerProtocol::Sntp:
            return "NTP";
        case sources::ServerProtocol::Nts:
            return "NTS";
        case sources::ServerProtocol::TimeProtocol:
        case sources::ServerProtocol::TimeProtocolUdp:
        case sources::ServerProtocol::Invalid:
            break;
    }
    return "TIME";
}

CheckState WorseState(CheckState a, CheckState b) {
    // The enumerators' own values are exit codes and cannot be compared for severity: Unknown is 3
    // there but ranks below Warning here. On a tie the first argument is returned.
    auto rank = [](CheckState s) {
        switch (s) {
            case CheckState::Ok:
                return 0;
            case CheckState::Unknown:
                return 1;
            case CheckState::Warning:
                return 2;
            case CheckState::Critical:
                return 3;
        }
        return 1;
    };
    return rank(a) >= rank(b) ? a : b;
}

std::string UsageErrorLine(const ParseResult& parsed) {
    // The flags come from ParseOptions' scan of the raw words, so the service is known even when
    // parsing stopped early. NTS wins when both are set.
    const char* service = parsed.ntsWanted ? "NTS" : parsed.ntpWanted ? "NTP" : "TIME";
    return std::string(service) + " " + StateName(CheckState::Unknown) + " - usage error: " + Safe(parsed.error) + "\n";
}

CheckResult CheckHostOutcome(const HostOutcome& o, const Thresholds& t) {
    // This test has to come before the next one, which would judge the offset of an
    // unauthenticated answer like that of any other.
    if (o.ntp && o.protocol == sources::ServerProtocol::Nts && !o.ntp->authenticated) {
        return Line(CheckState::Critical, o, Server(o) + ": the answer was not authenticated", DurationData(o));
    }
    if (o.ntp) {
        const sources::NtpAnswer& a = o.ntp->result;
        const double offset = a.OffsetSeconds();
        // The error is passed as 0, so the whole SNTP or NTS offset is judged; the Time Protocol
        // branch below passes its own error.
        return Line(AgainstThresholds(offset, t, 0.0), o,
                    "Offset " + Printf("%.6f", offset) + " secs, delay " + Printf("%.6f", a.DelaySeconds()) +
                        " secs, stratum " + std::to_string(a.stratum) +
                        (o.ntp->authenticated ? ", authenticated" : "") + " (" + Server(o) + ")",
                    OffsetData(offset, t) + DurationData(o));
    }
    // A count of 0 is an answer without a time, so it is turned away before an offset is worked
    // out from it.
    if (o.answer && o.answer->count == 0) {
        return Line(CheckState::Critical, o, Server(o) + ": " + kNoTimeMessage, DurationData(o));
    }
    if (o.answer) {
        const double offset = DifferenceSeconds(*o.answer);
        const double error = DifferenceErrorSeconds(*o.answer);
        return Line(
            AgainstThresholds(offset, t, error), o,
            "Offset " + Printf("%.3f", offset) + " secs, within " + Printf("%.3f", error) + " secs (" + Server(o) + ")",
            OffsetData(offset, t) + DurationData(o));
    }
    return Line(StateOfFailure(o), o, Server(o) + ": " + Safe(CauseText(o.failure)), DurationData(o));
}

}  // namespace cli
