#include "cli/CliReport.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;  // fields in the order they are added

std::string Printf(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

std::string HostPort(const std::string& host, std::uint16_t port) {
    return "'" + host + "' port " + std::to_string(port);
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
    j["local"] = IsoLocal(r.datetime, false);
    j["system"] = IsoLocal(r.system, true);
    j["difference_s"] = RoundedToMilliseconds(DifferenceSeconds(r));
}

std::string FailureText(const FailureReport& f, bool oneLine) {
    std::string text = f.className;
    if (f.lastError) text += " (" + std::to_string(*f.lastError) + ")";
    if (!f.message.empty()) text += ": " + (oneLine ? OneLine(f.message) : PlainLines(f.message));
    return text;
}

}  // namespace

std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(value);
    std::string text = Printf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (withMilliseconds) text += Printf(".%03d", f.millisecond);
    return text;
}

double DifferenceSeconds(const QueryReport& r) { return (r.datetime - r.system) * 86400.0; }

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
    text += "Network time: " + IsoLocal(r.datetime, false) + "\n";
    text += "System time:  " + IsoLocal(r.system, true) + "\n";
    text += Printf("Difference:   %+.3f s (network minus system)\n", DifferenceSeconds(r));
    text += Printf("Count:        %u, round trip delay %u ms\n", r.count, r.roundTripDelayMs);
    return text;
}

std::string TextLine(const QueryReport& r) {
    if (r.count == 0) return HostPort(r.host, r.port) + ": " + kNoTimeMessage + "\n";
    return HostPort(r.host, r.port) + ": " + IsoLocal(r.datetime, false) +
           Printf(", difference %+.3f s, count %u, round trip delay %u ms\n", DifferenceSeconds(r), r.count,
                  r.roundTripDelayMs);
}

std::string TextFailure(const FailureReport& f) { return FailureText(f, false) + "\n"; }

std::string TextFailureLine(const FailureReport& f) {
    return HostPort(f.host, f.port) + ": " + FailureText(f, true) + "\n";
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

std::string JsonFailure(const FailureReport& f) {
    Json j;
    j["host"] = f.host;
    j["port"] = f.port;
    j["error"] = f.className;
    j["message"] = f.message;
    if (f.lastError) j["last_error"] = *f.lastError;
    return Dump(j);
}

std::string TextSync(const SyncReport& s) {
    if (s.set) {
        return "System clock set from " + HostPort(s.query.host, s.query.port) + "; it now reads " +
               IsoLocal(s.system, true) + "\n";
    }
    return "System clock not set: " + s.reason + "\n";
}

std::string JsonSync(const SyncReport& s) {
    Json j;
    AddQuery(j, s.query);
    j["synced"] = s.set;
    if (!s.set) j["reason"] = s.reason;
    // After the attempt: on success this is the new time.
    j["system"] = IsoLocal(s.system, true);
    return Dump(j);
}

}  // namespace cli
