#include "cli/CliReport.h"

#include <cstdio>

namespace cli {
namespace {

std::string Printf(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The server's time minus the system's, in seconds.
double DifferenceSeconds(const QueryReport& r) { return (r.datetime - r.system) * 86400.0; }

std::string HostPort(const std::string& host, std::uint16_t port) {
    return "'" + host + "' port " + std::to_string(port);
}

// Socket messages carry "\r\n" between the code and its text; a terminal wants "\n".
std::string PlainLines(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

}  // namespace

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(value);
    std::string text = Printf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (withMilliseconds) text += Printf(".%03d", f.millisecond);
    return text;
}

std::string ExactNumber(double value) { return Printf("%.17g", value); }

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += Printf("\\u%04x", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string TextReport(const QueryReport& r) {
    std::string text;
    text += "Server:       " + HostPort(r.host, r.port) + "\n";
    text += "Network time: " + IsoLocal(r.datetime, false) + "\n";
    text += "System time:  " + IsoLocal(r.system, true) + "\n";
    text += Printf("Difference:   %+.3f s (network minus system)\n", DifferenceSeconds(r));
    text += Printf("Count:        %u, round trip delay %u ms\n", r.count, r.roundTripDelayMs);
    return text;
}

std::string JsonReport(const QueryReport& r) {
    return "{\"host\":" + JsonString(r.host) + ",\"port\":" + std::to_string(r.port) +
           ",\"count\":" + std::to_string(r.count) + ",\"datetime\":" + ExactNumber(r.datetime) +
           ",\"round_trip_delay_ms\":" + std::to_string(r.roundTripDelayMs) +
           ",\"local\":" + JsonString(IsoLocal(r.datetime, false)) +
           ",\"system\":" + JsonString(IsoLocal(r.system, true)) +
           ",\"difference_s\":" + Printf("%.3f", DifferenceSeconds(r)) + "}\n";
}

std::string TextFailure(const FailureReport& f) {
    std::string text = f.className;
    if (f.lastError) text += " (" + std::to_string(*f.lastError) + ")";
    if (!f.message.empty()) text += ": " + PlainLines(f.message);
    return text + "\n";
}

std::string JsonFailure(const FailureReport& f) {
    std::string text = "{\"error\":" + JsonString(f.className) + ",\"message\":" + JsonString(f.message);
    if (f.lastError) text += ",\"last_error\":" + std::to_string(*f.lastError);
    return text + "}\n";
}

std::string TextSync(const SyncReport& s) {
    if (s.set) return "System clock set from " + HostPort(s.host, s.port) + "; it now reads " + IsoLocal(s.system, true) + "\n";
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SyncReport& s) {
    std::string text = "{\"host\":" + JsonString(s.host) + ",\"port\":" + std::to_string(s.port) +
                       ",\"synced\":" + (s.set ? "true" : "false");
    if (!s.set) text += ",\"reason\":" + JsonString(s.reason);
    return text + ",\"system\":" + JsonString(IsoLocal(s.system, true)) + "}\n";
}

}  // namespace cli
