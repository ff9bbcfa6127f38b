#include "cli/CliReport.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/base/net/SocketError.h"
#include "core/base/rtl/PrintableText.h"
#include "core/measure/Offset.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;  // fields in the order they are added

std::string Printf(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Socket messages carry "\r\n" between the code and its text; a terminal wants "\n".
std::string PlainLines(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

// The same on one line: "Socket Error # 10061 Connection refused."
std::string OneLine(std::string text) {
    text = PlainLines(std::move(text));
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Valid UTF-8 whatever the host text holds, numbers in their shortest exact form.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// Milliseconds are all a difference of whole-second counts can honestly carry.
double RoundedToMilliseconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

void AddQuery(Json& j, const QueryReport& r) {
    j["host"] = r.host;
    j["port"] = r.port;
    j["count"] = r.count;
    if (r.count == 0) {
        j["round_trip_delay_ms"] = r.roundTripDelayMs;
        return;
    }
    j["datetime"] = r.datetime;
    j["round_trip_delay_ms"] = r.roundTripDelayMs;
    j["local"] = IsoLocal(r.datetime, false, r.zoneOffset);
    j["system"] = IsoLocal(r.system, true, r.zoneOffset);
    j["difference_s"] = RoundedToMilliseconds(DifferenceSeconds(r));
    j["difference_error_s"] = RoundedToMilliseconds(DifferenceErrorSeconds(r));
}

void AddSntp(Json& j, const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    j["host"] = r.host;
    j["port"] = r.port;
    j["server"] = a.server;
    j["offset_ms"] = static_cast<double>(a.offsetNs) / 1e6;
    j["delay_ms"] = static_cast<double>(a.delayNs) / 1e6;
    j["precision_ms"] = a.PrecisionSeconds() * 1e3;
    j["stratum"] = a.stratum;
    j["leap"] = a.leap;
    j["reference"] = a.reference;
    j["network_time"] = IsoLocal(r.networkTime, true, r.zoneOffset);
    j["system"] = IsoLocal(r.system, true, r.zoneOffset);
    if (r.authenticated) {
        j["authenticated"] = true;
        j["ntp_host"] = r.ntpHost;
        j["ntp_port"] = r.ntpPort;
    }
}

// Milliseconds to the microsecond, the resolution the measurement can carry.
std::string Ms(std::int64_t ns, bool sign) {
    return Printf(sign ? "%+.3f ms" : "%.3f ms", static_cast<double>(ns) / 1e6);
}

// A message as a clause: its first letter lowered, the closing full stop dropped, on one line.
std::string Clause(std::string text) {
    text = OneLine(std::move(text));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z'))) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(value);
    std::string text = Printf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (withMilliseconds) text += Printf(".%03d", f.millisecond);
    return text;
}

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds, double zoneOffset) {
    const long minutes = std::lround(zoneOffset * 1440.0);
    const long size = minutes < 0 ? -minutes : minutes;
    return IsoLocal(value, withMilliseconds) + Printf("%c%02ld:%02ld", minutes < 0 ? '-' : '+', size / 60, size % 60);
}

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
    if (host.find(':') != std::string::npos) return "[" + text + "]:" + std::to_string(port);
    return text + ":" + std::to_string(port);
}

std::string HostPort(const std::string& host, std::uint16_t port) {
    return "'" + rtl::PrintableText(host) + "' port " + std::to_string(port);
}

std::string JsonString(const std::string& text) {
    const std::string line = Dump(Json(text));
    return line.substr(0, line.size() - 1);
}

std::string TextReport(const QueryReport& r) {
    std::string text;
    text += "Server:       " + HostPort(r.host, r.port) + "\n";
    if (r.count == 0) {
        text += "Network time: none: " + std::string(kNoTimeMessage) + "\n";
        text += Printf("Count:        0, round trip delay %u ms\n", r.roundTripDelayMs);
        return text;
    }
    text += "Network time: " + IsoLocal(r.datetime, false, r.zoneOffset) + "\n";
    text += "System time:  " + IsoLocal(r.system, true, r.zoneOffset) + "\n";
    text += Printf("Difference:   %+.3f s, within %.3f s (network minus system; the server counts whole seconds)\n",
                   DifferenceSeconds(r), DifferenceErrorSeconds(r));
    text += Printf("Count:        %u, round trip delay %u ms\n", r.count, r.roundTripDelayMs);
    return text;
}

std::string TextLine(const QueryReport& r) {
    if (r.count == 0) return HostPort(r.host, r.port) + ": " + kNoTimeMessage + "\n";
    return HostPort(r.host, r.port) + ": " + IsoLocal(r.datetime, false, r.zoneOffset) +
           Printf(", difference %+.3f s within %.3f s, count %u, round trip delay %u ms\n", DifferenceSeconds(r),
                  DifferenceErrorSeconds(r), r.count, r.roundTripDelayMs);
}

std::string TextReport(const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    std::string text;
    if (r.authenticated) {
        // The NTP server's address only when its name does not say it already.
        const std::string ntp = Endpoint(r.ntpHost, r.ntpPort);
        const std::string address = a.server == ntp ? std::string() : " (" + rtl::PrintableText(a.server) + ")";
        text += "Server:       " + HostPort(r.host, r.port) + ", NTS key exchange; NTP server " + ntp + address +
                ", answers authenticated\n";
    } else {
        text += "Server:       " + HostPort(r.host, r.port) + " (" + a.server + "), SNTP\n";
    }
    text += "Network time: " + IsoLocal(r.networkTime, true, r.zoneOffset) + "\n";
    text += "System time:  " + IsoLocal(r.system, true, r.zoneOffset) + "\n";
    // The true offset lies within half the delay of the measured one.
    text +=
        "Offset:       " + Ms(a.offsetNs, true) + " (network minus system), within " + Ms(a.delayNs / 2, false) + "\n";
    text += "Delay:        " + Ms(a.delayNs, false) + " (round trip less the server's own time)\n";
    text += Printf("Server clock: stratum %d, leap %d, reference %s, precision %g ms\n", a.stratum, a.leap,
                   rtl::PrintableText(a.reference).c_str(), a.PrecisionSeconds() * 1e3);
    return text;
}

std::string TextLine(const SntpReport& r) {
    const sources::NtpAnswer& a = r.result;
    return HostPort(r.host, r.port) + ": " + IsoLocal(r.networkTime, true, r.zoneOffset) + ", offset " +
           Ms(a.offsetNs, true) + ", delay " + Ms(a.delayNs, false) + Printf(", stratum %d", a.stratum) +
           (r.authenticated ? ", authenticated (NTS)\n" : "\n");
}

std::string KissOfDeathText(const std::string& code) {
    std::string what = "the server sent a kiss-o'-death";
    if (code == "RATE") what = "the server asks us to slow down";
    if (code == "DENY") what = "the server denies us access";
    if (code == "RSTR") what = "the server restricts our access";
    return what + " (kiss-o'-death " + code + ")";
}

std::string FailureReason(const FailureReport& f) {
    if (!f.kissCode.empty()) return KissOfDeathText(rtl::PrintableText(f.kissCode));
    if (f.className == "EIdNotAnIPv4Address" || f.className == "EServerAddress") {
        return rtl::PrintableText(Clause(f.message));
    }
    if (f.lastError) {
        const std::string text = Clause(net::SocketErrorText(*f.lastError));
        const std::string code = "socket error " + std::to_string(*f.lastError);
        return text.empty() ? code : text + " (" + code + ")";
    }
    if (f.className == "EIdReadTimeout") return "no answer (read timed out)";
    if (f.className == "EIdConnClosedGracefully") return "the server closed the connection without sending the time";
    if (f.className == "EIdFailedToRetreiveTimeZoneInfo") return "the time zone could not be read";
    if (f.message.empty()) return f.className;
    return rtl::PrintableText(Clause(f.message));
}

std::string TextFailure(const FailureReport& f) {
    return "sarnovik-cli: " + Endpoint(f.host, f.port) + ": " + FailureReason(f) + "\n";
}

std::string TextFailureLine(const FailureReport& f) {
    return Endpoint(f.host, f.port) + ": " + FailureReason(f) + "\n";
}

std::string JsonReport(const QueryReport& r) {
    Json j;
    AddQuery(j, r);
    if (r.count == 0) {
        j["error"] = "NoTime";
        j["message"] = kNoTimeMessage;
    }
    return Dump(j);
}

std::string JsonReport(const SntpReport& r) {
    Json j;
    AddSntp(j, r);
    return Dump(j);
}

std::string JsonFailure(const FailureReport& f) {
    Json j;
    j["host"] = f.host;
    j["port"] = f.port;
    j["error"] = f.className;
    j["message"] = f.message;
    if (f.lastError) j["last_error"] = *f.lastError;
    if (!f.kissCode.empty()) j["kiss_code"] = f.kissCode;
    return Dump(j);
}

std::string TextSync(const SyncReport& s) {
    if (s.set) {
        return "System clock set from " + HostPort(s.query.host, s.query.port) + "; it now reads " +
               IsoLocal(s.system, true, s.query.zoneOffset) + "\n";
    }
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SyncReport& s) {
    Json j;
    AddQuery(j, s.query);
    j["synced"] = s.set;
    if (!s.set) j["reason"] = s.reason;
    // After the attempt: on success this is the new time.
    j["system"] = IsoLocal(s.system, true, s.query.zoneOffset);
    return Dump(j);
}

std::string TextSync(const SntpSyncReport& s) {
    if (s.set) {
        return "System clock stepped by " + Ms(s.steppedMicroseconds * 1000, true) + " from " +
               HostPort(s.query.host, s.query.port) + "; it now reads " + IsoLocal(s.system, true, s.query.zoneOffset) +
               "\n";
    }
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SntpSyncReport& s) {
    Json j;
    AddSntp(j, s.query);
    j["synced"] = s.set;
    if (s.set) {
        j["stepped_ms"] = static_cast<double>(s.steppedMicroseconds) / 1e3;
    } else {
        j["reason"] = s.reason;
    }
    j["system"] = IsoLocal(s.system, true, s.query.zoneOffset);
    return Dump(j);
}

}  // namespace cli
