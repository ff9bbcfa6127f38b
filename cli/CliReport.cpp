/*
 * Turns one host's result (a Time Protocol count, an SNTP or NTS answer, a failure, or the outcome
 * of setting the clock) into text for people or a JSON object for scripts. The functions return
 * strings and share no state, so writing them out is the caller's part. Text reports are joined
 * piece by piece from Endpoint, IsoLocal and Ms. JSON reports fill one object and pass it to
 * JsonLine; AddQuery and AddSntp supply the measurement fields, so a sync object carries the same
 * ones as a plain answer.
 */
#include "cli/CliReport.h"

#include <cmath>

#include "cli/Causes.h"
#include "cli/Format.h"
#include "cli/JsonLine.h"
#include "core/base/rtl/PrintableText.h"
#include "core/measure/FailureCause.h"
#include "core/measure/Offset.h"
#include "core/measure/ShownTime.h"

namespace cli {
namespace {

// Milliseconds are all a difference of whole-second counts can honestly carry.
double RoundedToMilliseconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

void AddQuery(Json& j, const QueryReport& r) {
    j["host"] = r.host;
    j["port"] = r.port;
    j["count"] = r.count;
    // With no time sent there is nothing to show or compare, so the date and difference keys are
    // left out, not written as zeros. The object stays open: JsonReport and JsonSync add their own
    // keys after this return.
    if (r.count == 0) {
        j["round_trip_delay_ms"] = r.roundTripDelayMs;
        return;
    }
    // datetime is DateTime's value, whose count wraps in 2036; local is the date shown, in
    // the era nearest our clock.
    j["datetime"] = r.datetime;
    j["round_trip_delay_ms"] = r.roundTripDelayMs;
    j["local"] = IsoLocal(sources::ShownDateTime(r), false, r.zoneOffset);
    j["system"] = IsoLocal(r.system, true, r.zoneOffset);
    // Rounded as a number, not as text: 1.23456 s becomes 1234.56, then 1235, and is written as
    // 1.235.
    j["difference_s"] = RoundedToMilliseconds(DifferenceSeconds(r));
    j["difference_error_s"] = RoundedToMilliseconds(DifferenceErrorSeconds(r));
}

// The interval of an SNTP answer by the one rule of sources::OffsetOf.
std::int64_t ErrorNs(const SntpReport& r) {
    // No interval from OffsetOf becomes 0, so a 0 here does not by itself prove an exact
    // measurement.
    const std::optional<sources::Offset> o = sources::OffsetOf(r);
    return o ? o->errorNs : 0;
}

void AddSntp(Json& j, const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    j["host"] = r.host;
    j["port"] = r.port;
    j["server"] = a.server;
    // Nanoseconds to milliseconds without rounding: 1234567 ns is written as 1.234567, where the
    // text reports show +1.235 ms.
    j["offset_ms"] = static_cast<double>(a.offsetNs) / 1e6;
    j["offset_error_ms"] = static_cast<double>(ErrorNs(r)) / 1e6;
    j["delay_ms"] = static_cast<double>(a.delayNs) / 1e6;
    j["precision_ms"] = a.PrecisionSeconds() * 1e3;
    j["stratum"] = a.stratum;
    j["leap"] = a.leap;
    j["reference"] = a.reference;
    j["network_time"] = IsoLocal(r.networkTime, true, r.zoneOffset);
    j["system"] = IsoLocal(r.system, true, r.zoneOffset);
    // These keys exist only for an authenticated answer, so a script must read a missing
    // "authenticated" as false. The NTP server is named apart from host and port because the key
    // exchange may name another one.
    if (r.authenticated) {
        j["authenticated"] = true;
        j["ntp_host"] = r.ntpHost;
        j["ntp_port"] = r.ntpPort;
    }
}

// Milliseconds to the microsecond, the resolution the measurement can carry.
std::string Ms(std::int64_t ns, bool sign) {
    // The sign is asked for where direction matters, as in offsets and steps: 1234567 ns gives
    // "+1.235 ms". Delays and error bounds go without it.
    return Printf(sign ? "%+.3f ms" : "%.3f ms", static_cast<double>(ns) / 1e6);
}

// The NTP server an NTS answer came from, as the key exchange named it.
std::string NtpServer(const SntpReport& r) { return Endpoint(r.ntpHost, r.ntpPort); }

}  // namespace

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(value);
    std::string text = Printf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    // Without milliseconds the field is dropped, not rounded into the seconds: 08:00:00.900 reads
    // 08:00:00.
    if (withMilliseconds) text += Printf(".%03d", f.millisecond);
    return text;
}

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds, double zoneOffset) {
    // The offset is a fraction of a day, 1440 minutes long. Rounding matters because such
    // fractions are rarely exact in binary: 5.5 hours is 0.229166..., which must come out as 330
    // and print "+05:30", not fall to 329.
    const long minutes = std::lround(zoneOffset * 1440.0);
    // The sign is printed on its own, so hours and minutes are split from the size: -210 gives
    // 210, then 3 and 30, "-03:30". Splitting the negative number would put a minus on both parts,
    // and lose it from the hours of an offset such as -00:30.
    const long size = minutes < 0 ? -minutes : minutes;
    return IsoLocal(value, withMilliseconds) + Printf("%c%02ld:%02ld", minutes < 0 ? '-' : '+', size / 60, size % 60);
}

// The reports here test for a count of 0 before they call this, because the 0.0 returned for no
// offset looks the same as two clocks that agree.
double DifferenceSeconds(const QueryReport& r) {
    const std::optional<sources::Offset> o = sources::OffsetOf(r);
    return o ? o->Seconds() : 0.0;
}

double DifferenceErrorSeconds(const QueryReport& r) {
    const std::optional<sources::Offset> o = sources::OffsetOf(r);
    return o ? o->ErrorSeconds() : 0.0;
}

std::string Endpoint(const std::string& host, std::uint16_t port) {
    const std::string text = rtl::PrintableText(host);
    // A colon in the host marks an IPv6 address, whose own colons would otherwise run into the
    // port: "::1" and 123 give "[::1]:123". The host must come without brackets, or it would get a
    // second pair.
    if (host.find(':') != std::string::npos) return "[" + text + "]:" + std::to_string(port);
    return text + ":" + std::to_string(port);
}

std::string JsonString(const std::string& text) {
    const std::string line = JsonLine(Json(text));
    // Cuts the newline that JsonLine puts at the end. This relies on it being exactly one
    // character; with none, the closing quote would be lost.
    return line.substr(0, line.size() - 1);
}

std::string TextLine(const QueryReport& r) {
    // Must come before any date is formatted: datetime is 0 here and would print as a date the
    // server never sent.
    if (r.count == 0) return Endpoint(r.host, r.port) + ": " + kNoTimeMessage + "\n";
    return Endpoint(r.host, r.port) + ": " + IsoLocal(sources::ShownDateTime(r), false, r.zoneOffset) +
           Printf(", difference %+.3f s within %.3f s, count %u, round trip delay %u ms\n", DifferenceSeconds(r),
                  DifferenceErrorSeconds(r), r.count, r.roundTripDelayMs);
}

std::string TextLine(const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    return Endpoint(r.host, r.port) + ": " + IsoLocal(r.networkTime, true, r.zoneOffset) + ", offset " +
           Ms(a.offsetNs, true) + " within " + Ms(ErrorNs(r), false) + ", delay " + Ms(a.delayNs, false) +
           Printf(", stratum %d", a.stratum) +
           (r.authenticated ? ", authenticated by NTS (NTP server " + NtpServer(r) + ")\n" : std::string("\n"));
}

std::string LongReport(const QueryReport& r) {
    std::string text;
    text += "Server:       " + Endpoint(r.host, r.port) + ", Time Protocol\n";
    if (r.count == 0) {
        text += "Network time: none: " + std::string(kNoTimeMessage) + "\n";
        text += Printf("Count:        0, round trip delay %u ms\n", r.roundTripDelayMs);
        return text;
    }
    text += "Network time: " + IsoLocal(sources::ShownDateTime(r), false, r.zoneOffset) + "\n";
    text += "System time:  " + IsoLocal(r.system, true, r.zoneOffset) + "\n";
    // A plus sign means the server is ahead, so the system clock is slow.
    text += Printf("Difference:   %+.3f s, within %.3f s (network minus system; the server counts whole seconds)\n",
                   DifferenceSeconds(r), DifferenceErrorSeconds(r));
    text += Printf("Count:        %u, round trip delay %u ms\n", r.count, r.roundTripDelayMs);
    return text;
}

std::string LongReport(const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    const std::string asked = Endpoint(r.host, r.port);
    std::string text;
    if (r.authenticated) {
        // The address the NTP server's name gave only when the name does not say it already.
        const std::string ntp = NtpServer(r);
        const std::string address = a.server == ntp ? std::string() : " (" + rtl::PrintableText(a.server) + ")";
        text +=
            "Server:       " + asked + ", NTS key exchange; NTP server " + ntp + address + ", answers authenticated\n";
    } else {
        // The comparison is of whole texts, port and IPv6 brackets included, so an address is left
        // out only when it is spelled just as Endpoint spells it.
        const std::string address = a.server == asked ? std::string() : " (" + rtl::PrintableText(a.server) + ")";
        text += "Server:       " + asked + address + ", SNTP\n";
    }
    text += "Network time: " + IsoLocal(r.networkTime, true, r.zoneOffset) + "\n";
    text += "System time:  " + IsoLocal(r.system, true, r.zoneOffset) + "\n";
    // The interval by the one rule (sources::OffsetOf): RFC 5905's root distance and the
    // one-sample allowance.
    text += "Offset:       " + Ms(a.offsetNs, true) + " (network minus system), within " + Ms(ErrorNs(r), false) + "\n";
    text += "Delay:        " + Ms(a.delayNs, false) + " (round trip less the server's own time)\n";
    const std::string reference =
        a.reference.empty() ? std::string("no reference") : "reference " + rtl::PrintableText(a.reference);
    text += Printf("Server clock: stratum %d, leap %d, ", a.stratum, a.leap) + reference +
            Printf(", precision %g ms\n", a.PrecisionSeconds() * 1e3);
    return text;
}

std::string TextFailure(const FailureReport& f) { return Endpoint(f.host, f.port) + ": " + CauseText(f) + "\n"; }

std::string JsonReport(const QueryReport& r) {
    Json j;
    AddQuery(j, r);
    // The server did answer, so this is no FailureReport, yet it carries the same cause and
    // message keys as JsonFailure and scripts can test both alike.
    if (r.count == 0) {
        j["cause"] = CauseWord(sources::FailureCause::NoTime);
        j["message"] = kNoTimeMessage;
    }
    return JsonLine(j);
}

std::string JsonReport(const SntpReport& r) {
    Json j;
    AddSntp(j, r);
    return JsonLine(j);
}

std::string JsonFailure(const FailureReport& f) {
    Json j;
    j["host"] = f.host;
    j["port"] = f.port;
    j["cause"] = CauseWord(f.cause);
    j["message"] = CauseText(f);
    // Tests that a code is present, not its value, so a code of 0 would still be written. The text
    // fields below are left out when empty, and ntp_port appears only along with ntp_host.
    if (f.lastError) j["last_error"] = *f.lastError;
    if (!f.kissCode.empty()) j["kiss_code"] = f.kissCode;
    if (!f.detail.empty()) j["detail"] = f.detail;
    if (!f.ntpHost.empty()) {
        j["ntp_host"] = f.ntpHost;
        j["ntp_port"] = f.ntpPort;
    }
    return JsonLine(j);
}

std::string TextSync(const SyncReport& s) {
    if (s.set) {
        return "System clock set from " + Endpoint(s.query.host, s.query.port) + "; it now reads " +
               IsoLocal(s.system, true, s.query.zoneOffset) + "\n";
    }
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SyncReport& s) {
    Json j;
    // For a count of 0 this adds no cause; the one below comes from the sync outcome, and synced
    // and system_after are written all the same.
    AddQuery(j, s.query);
    j["synced"] = s.set;
    if (!s.set) {
        j["cause"] = s.cause;
        j["reason"] = s.reason;
    }
    j["system_after"] = IsoLocal(s.system, true, s.query.zoneOffset);
    return JsonLine(j);
}

std::string TextSync(const SntpSyncReport& s) {
    if (s.set) {
        // Ms takes nanoseconds, hence the factor: a step of 2500 microseconds becomes 2500000 and
        // prints "+2.500 ms", plus meaning the clock moved forward.
        return "System clock stepped by " + Ms(s.steppedMicroseconds * 1000, true) + " from " +
               Endpoint(s.query.host, s.query.port) + "; it now reads " + IsoLocal(s.system, true, s.query.zoneOffset) +
               "\n";
    }
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SntpSyncReport& s) {
    Json j;
    AddSntp(j, s.query);
    j["synced"] = s.set;
    // An object holds either stepped_ms or cause and reason, never both, so a step that was not
    // made is not reported as one.
    if (s.set) {
        j["stepped_ms"] = static_cast<double>(s.steppedMicroseconds) / 1e3;
    } else {
        j["cause"] = s.cause;
        j["reason"] = s.reason;
    }
    j["system_after"] = IsoLocal(s.system, true, s.query.zoneOffset);
    return JsonLine(j);
}

}  // namespace cli
