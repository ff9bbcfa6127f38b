#include "cli/SyncReport.h"

#include <cstdlib>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/Format.h"
#include "cli/JsonLine.h"
#include "core/base/rtl/PrintableText.h"

namespace cli {
namespace {

std::string Seconds(std::int64_t ns) { return Printf("%.3f s", static_cast<double>(ns) / 1e9); }

std::string UtcDay(std::int64_t unixSeconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(rtl::UnixDateDelta + static_cast<double>(unixSeconds / 86400));
    return Printf("%04d-%02d-%02d", f.year, f.month, f.day);
}

std::string ServerList(const clocksync::SyncResult& r, bool agreeing) {
    std::string list;
    for (const clocksync::Vote& v : r.plan.votes) {
        if (!v.answered || v.agrees != agreeing) continue;
        if (!list.empty()) list += ", ";
        list += Endpoint(v.host, v.port);
        if (!agreeing) list += Printf(" (offset %+.3f s)", static_cast<double>(v.offsetNs) / 1e9);
    }
    return list;
}

}  // namespace

std::string NotSetReason(clocksync::Outcome outcome) {
    switch (outcome) {
        case clocksync::Outcome::NotAttempted:
            return kNoTimeMessage;
        case clocksync::Outcome::NoRight:
            return "this program has no right to change the system time "
                   "(Linux: run as root, from the sarnovik-sync service, or let the time service "
                   "ask an administrator; Windows: administrator rights)";
        case clocksync::Outcome::AutomaticSyncOn:
            return "automatic time synchronisation is on "
                   "(an administrator can turn it off with 'timedatectl set-ntp false')";
        case clocksync::Outcome::Refused:
            return "the system refused the new time";
        case clocksync::Outcome::ServiceDidNotAnswer:
            return "the system's time service did not answer";
        case clocksync::Outcome::ServiceAnswerNotUnderstood:
            return "the system's time service gave an answer that is neither success nor an error";
        case clocksync::Outcome::BeyondBound:
            return "the step is larger than the bound (--max-step)";
        case clocksync::Outcome::BeforeBuildDay:
            return "the new time lies before this program was built";
        case clocksync::Outcome::NoMajority:
            return "no majority of the servers asked agree on the time";
        case clocksync::Outcome::NoAnswer:
            return "no server answered";
        case clocksync::Outcome::Set:
            break;
    }
    return "unknown";
}

std::string NotSetReason(const clocksync::SyncResult& r, const Options& o) {
    const clocksync::Plan& p = r.plan;
    switch (r.outcome) {
        case clocksync::Outcome::BeyondBound:
            if (p.beyondDrift) {
                return "the clock was set " + Seconds(p.beyondDrift->sinceSetNs) + " ago in this boot (--state-file " +
                       rtl::PrintableText(o.stateFile) + "); a step of " +
                       Printf("%+.3f s", static_cast<double>(p.stepNs) / 1e9) + " is more than the 1 s + 500 ppm (" +
                       Seconds(p.beyondDrift->maxStepNs) +
                       ") allowed since: a server that moves the clock on every run is not followed (remove the "
                       "file to allow the step)";
            }
            return "the servers' time is " + Seconds(std::llabs(p.stepNs)) + (p.stepNs > 0 ? " ahead of" : " behind") +
                   " the system clock, more than the bound of " + std::to_string(o.maxStepSeconds) +
                   " s (--max-step SECONDS allows a larger step; 0, any step)";
        case clocksync::Outcome::BeforeBuildDay:
            return "the new time would lie before " + UtcDay(clocksync::Policy{}.notBeforeUnixSeconds) +
                   ", when this program was built: no server's time can be that early";
        case clocksync::Outcome::NoMajority:
            return "only " + std::to_string(p.agreeing) + " of the " + std::to_string(p.votes.size()) +
                   " servers asked agree on the time; a majority (" + std::to_string(p.votes.size() / 2 + 1) +
                   ") is needed";
        default:
            break;
    }
    return NotSetReason(r.outcome);
}

std::string TextVotes(const clocksync::SyncResult& r) {
    std::string line = "Agreeing: " + std::to_string(r.plan.agreeing) + " of " + std::to_string(r.plan.votes.size());
    const std::string agreeing = ServerList(r, true);
    if (!agreeing.empty()) line += " (" + agreeing + ")";
    const std::string falsetickers = ServerList(r, false);
    if (!falsetickers.empty()) line += "; falsetickers, left out: " + falsetickers;
    std::string silent;
    for (const clocksync::Vote& v : r.plan.votes) {
        if (v.answered) continue;
        if (!silent.empty()) silent += ", ";
        silent += Endpoint(v.host, v.port);
    }
    if (!silent.empty()) line += "; no time from " + silent;
    return line + "\n";
}

std::string TextCombinedSync(const clocksync::SyncResult& r, const Options& o, rtl::TDateTime clockAfter,
                             double zoneOffset) {
    if (r.outcome != clocksync::Outcome::Set) return "System clock not set: " + NotSetReason(r, o) + "\n";
    return "System clock stepped by " + Printf("%+.3f ms", static_cast<double>(r.plan.change.stepMicroseconds) / 1e3) +
           ", the offset " + std::to_string(r.plan.agreeing) + " of " + std::to_string(r.plan.votes.size()) +
           " servers agree on; it now reads " + IsoLocal(clockAfter, true, zoneOffset) + "\n";
}

std::string JsonCombinedSync(const clocksync::SyncResult& r, const Options& o, rtl::TDateTime clockAfter,
                             double zoneOffset) {
    Json j;
    j["synced"] = r.outcome == clocksync::Outcome::Set;
    if (r.outcome == clocksync::Outcome::Set) {
        j["stepped_ms"] = static_cast<double>(r.plan.change.stepMicroseconds) / 1e3;
    } else {
        j["cause"] = CauseWord(r);
        j["reason"] = NotSetReason(r, o);
    }
    if (r.outcome != clocksync::Outcome::NoMajority && r.outcome != clocksync::Outcome::NoAnswer) {
        // The majority's combined offset, taken or not.
        j["offset_ms"] = static_cast<double>(r.plan.stepNs) / 1e6;
    }
    j["asked"] = r.plan.votes.size();
    j["agreeing"] = r.plan.agreeing;
    Json servers = Json::array();
    for (const clocksync::Vote& v : r.plan.votes) {
        Json s;
        s["host"] = v.host;
        s["port"] = v.port;
        s["answered"] = v.answered;
        s["agrees"] = v.agrees;
        if (v.answered) {
            s["offset_ms"] = static_cast<double>(v.offsetNs) / 1e6;
            s["error_ms"] = static_cast<double>(v.errorNs) / 1e6;
        }
        servers.push_back(s);
    }
    j["servers"] = servers;
    j["system"] = IsoLocal(clockAfter, true, zoneOffset);
    return JsonLine(j);
}

}  // namespace cli
