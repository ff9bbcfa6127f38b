#include "cli/CheckMode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/rtl/PrintableText.h"

namespace cli {
namespace {

constexpr std::int32_t kWsaTimedOut = 10060;     // a connect that ran out of its bound
constexpr std::int32_t kWsaConnRefused = 10061;  // UDP: the port answered "unreachable"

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

// The service name that opens each line, one per protocol.
const char* ServiceName(Protocol p) {
    switch (p) {
        case Protocol::Sntp:
            return "NTP";
        case Protocol::Nts:
            return "NTS";
        case Protocol::TimeTcp:
        case Protocol::TimeUdp:
            break;
    }
    return "TIME";
}

// The shortest text that reads back as the same number: "2", "0.5".
std::string Shortest(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string Threshold(const std::optional<double>& t) { return t ? Shortest(*t) : ""; }

std::string Fixed(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Text from outside on a status line: escaped (rtl::PrintableText), and a '|' written
// \x7C, since it would start the performance data.
std::string Safe(const std::string& text) {
    std::string out;
    for (const char c : rtl::PrintableText(text)) {
        if (c == '|') {
            out += "\\x7C";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Server(const HostOutcome& o) { return "server " + Safe(o.host) + ", port " + std::to_string(o.port); }

std::string OneLine(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return Safe(out);
}

std::string DurationData(const HostOutcome& o) { return "time=" + Fixed("%.6f", o.seconds) + "s;;;0;"; }

CheckResult Line(CheckState state, Protocol p, const std::string& text, const std::string& perfdata) {
    return {state, std::string(ServiceName(p)) + " " + StateName(state) + " - " + text + "|" + perfdata + "\n"};
}

// A difference known to within an error: the smallest size the measurement allows is
// judged, so that a correct whole-second server never warns.
CheckState AgainstThresholds(double difference, const Thresholds& t, double error = 0.0) {
    const double size = std::max(0.0, std::fabs(difference) - error);
    if (t.criticalSeconds && size > *t.criticalSeconds) return CheckState::Critical;
    if (t.warningSeconds && size > *t.warningSeconds) return CheckState::Warning;
    return CheckState::Ok;
}

std::string OffsetData(const std::string& seconds, const Thresholds& t) {
    return "offset=" + seconds + "s;" + Threshold(t.warningSeconds) + ";" + Threshold(t.criticalSeconds) + ";; ";
}

// SNTP as check_ntp_time judges it: an offset against the thresholds; no answer, a refused
// port, a kiss-o'-death or an answer that cannot be used leave the offset unknown, which is
// CRITICAL; a query that could not be made at all (a name that does not resolve) is UNKNOWN.
// NTS the same, its answers authenticated: a key exchange that failed (a certificate
// refused, no TLS, an error record) leaves the offset unknown as well.
CheckResult CheckSntp(const HostOutcome& o, const Thresholds& t, Protocol p) {
    if (o.ntp) {
        const double offset = o.ntp->result.OffsetSeconds();
        return Line(AgainstThresholds(offset, t), p,
                    "Offset " + Fixed("%.10g", offset) + " secs, delay " + Fixed("%.6f", o.ntp->result.DelaySeconds()) +
                        " secs, stratum " + std::to_string(o.ntp->result.stratum) +
                        (o.ntp->authenticated ? ", authenticated" : "") + " (" + Server(o) + ")",
                    OffsetData(Fixed("%.6f", offset), t) + DurationData(o));
    }
    const FailureReport& f = o.failure;
    if (!f.kissCode.empty()) {
        return Line(CheckState::Critical, p,
                    "Offset unknown: " + KissOfDeathText(Safe(f.kissCode)) + " (" + Server(o) + ")", DurationData(o));
    }
    if (f.className == "ESntpBadAnswer" || f.className == "ENtsBadAnswer" || f.className == "ENtsKeyExchange" ||
        f.className == "ENtsCertificate") {
        return Line(CheckState::Critical, p, "Offset unknown: " + OneLine(f.message) + " (" + Server(o) + ")",
                    DurationData(o));
    }
    if (f.className == "EIdReadTimeout" || f.lastError == kWsaConnRefused) {
        std::string detail = f.className;
        if (f.lastError) detail += " (" + std::to_string(*f.lastError) + ")";
        return Line(CheckState::Critical, p,
                    std::string("No response from ") +
                        (p == Protocol::Nts ? "NTS key exchange server " : "NTP server ") + Safe(o.host) + ", port " +
                        std::to_string(o.port) + " (" + detail + ")",
                    DurationData(o));
    }
    std::string detail = f.className;
    if (f.lastError) detail += " (" + std::to_string(*f.lastError) + ")";
    if (!f.message.empty()) detail += ": " + OneLine(f.message);
    return Line(CheckState::Unknown, p, "could not query " + Server(o) + " (" + detail + ")", DurationData(o));
}

}  // namespace

CheckState WorseState(CheckState a, CheckState b) {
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

CheckResult CheckHostOutcome(const HostOutcome& o, const Thresholds& t, Protocol p) {
    // A host written ntp://... or nts://... is SNTP or NTS whatever the options said.
    if (p == Protocol::Nts || o.protocol == sources::ServerProtocol::Nts) return CheckSntp(o, t, Protocol::Nts);
    if (p == Protocol::Sntp || o.protocol == sources::ServerProtocol::Sntp || o.ntp) {
        return CheckSntp(o, t, Protocol::Sntp);
    }
    if (o.answer && o.answer->count == 0) {
        return Line(CheckState::Critical, p, std::string(kNoTimeMessage) + " from " + Server(o), DurationData(o));
    }
    if (o.answer) {
        const double difference = DifferenceSeconds(*o.answer);
        const double error = DifferenceErrorSeconds(*o.answer);
        const std::string seconds = Fixed("%.3f", difference);
        return Line(AgainstThresholds(difference, t, error), p,
                    seconds + " second time difference, within " + Fixed("%.3f", error) + " s (" + Server(o) + ")",
                    OffsetData(seconds, t) + DurationData(o));
    }
    const FailureReport& f = o.failure;
    std::string detail = f.className;
    if (f.lastError) detail += " (" + std::to_string(*f.lastError) + ")";
    if (!f.message.empty()) detail += ": " + OneLine(f.message);
    if (f.className == "EIdReadTimeout" || f.lastError == kWsaTimedOut) {
        return Line(CheckState::Critical, p, "Socket timeout: no answer from " + Server(o) + " (" + detail + ")",
                    DurationData(o));
    }
    if (f.className == "EIdConnClosedGracefully") {
        return Line(CheckState::Unknown, p, "no data received from " + Server(o) + " (" + detail + ")",
                    DurationData(o));
    }
    return Line(CheckState::Unknown, p, "could not query " + Server(o) + " (" + detail + ")", DurationData(o));
}

}  // namespace cli
