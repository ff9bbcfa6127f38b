/*
 * Puts the result of a clock synchronisation into words, as text lines or as one JSON object.
 * Everything is read from the finished result, its plan and its votes; nothing is decided or
 * changed here. Both forms take their explanation of an unset clock from the same function, which
 * uses the numbers of the plan where it can and falls back to a fixed sentence per outcome. The
 * lists of servers are made by filtering the votes, so they keep the order of the votes.
 */
#include "cli/SyncReport.h"

#include <algorithm>
#include <cstdlib>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/Format.h"
#include "cli/JsonLine.h"
#include "core/base/rtl/PrintableText.h"

namespace cli {
namespace {

// Takes nanoseconds and keeps three decimals: 1500000000 gives "1.500 s".
std::string Seconds(std::int64_t ns) { return Printf("%.3f s", static_cast<double>(ns) / 1e9); }

// The integer division drops the time of day, and UnixDateDelta moves the count of days to the
// date type's own day zero. For example, 172805 is 2 whole days and gives 1970-01-03.
std::string UtcDay(std::int64_t unixSeconds) {
    const rtl::DateTimeFields f = rtl::DecodeDateTime(rtl::UnixDateDelta + static_cast<double>(unixSeconds / 86400));
    return Printf("%04d-%02d-%02d", f.year, f.month, f.day);
}

// The sign is printed for positive offsets too, so the direction is plain: 2500000000 ns gives "
// (offset +2.500 s)". The leading blank lets it follow an endpoint directly.
std::string Offset(const clocksync::Vote& v) {
    return Printf(" (offset %+.3f s)", static_cast<double>(v.offsetNs) / 1e9);
}

// The servers the test picks, each named as given; with their offsets for those left out.
template <typename Test>
std::string ServerList(const clocksync::SyncResult& r, Test test, bool withOffset) {
    std::string list;
    for (const clocksync::Vote& v : r.plan.votes) {
        if (!test(v)) continue;
        if (!list.empty()) list += ", ";
        list += Endpoint(v.host, v.port);
        if (withOffset) list += Offset(v);
        // The authenticated mark appears only in lists without offsets, so an entry never carries
        // both notes.
        if (!withOffset && v.authenticated) list += " (authenticated)";
    }
    return list;
}

// "localhost:123 is the same server as 127.0.0.1:123", for each name of a server counted
// under another.
std::string SameServers(const clocksync::Plan& p) {
    std::string list;
    for (const clocksync::Vote& v : p.votes) {
        if (v.Counted()) continue;
        // sameAs is an index into the same list of votes and is read only for a vote that is not
        // counted itself.
        const clocksync::Vote& kept = p.votes[v.sameAs];
        if (!list.empty()) list += ", ";
        list += Endpoint(v.host, v.port) + " is the same server as " + Endpoint(kept.host, kept.port);
    }
    return list;
}

// "servers", or "distinct servers" where some names were the same server, with "NTS"
// where the authenticated decide.
std::string Servers(const clocksync::Plan& p) {
    // Fewer servers than votes means that some votes were names of a server already counted.
    const bool same = p.servers < p.votes.size();
    return std::string(same ? "distinct " : "") + (p.authenticatedDecide ? "NTS servers" : "servers");
}

}  // namespace

// The sentence for an outcome alone, without the numbers of a run. The other overload ends here
// for outcomes it has nothing to add to. Set is no reason for an unset clock, so it gets
// "unknown", and with no default branch the compiler can warn about an outcome that has no
// sentence.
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
        case clocksync::Outcome::NotAuthenticated:
            return "no server gave an authenticated (NTS) answer where one is needed";
        case clocksync::Outcome::Set:
            break;
    }
    return "unknown";
}

// Chooses the most telling sentence the plan has numbers for. A case that returns nothing of its
// own leaves the switch and gets the fixed sentence.
std::string NotSetReason(const clocksync::SyncResult& r, const Options& o) {
    const clocksync::Plan& p = r.plan;
    switch (r.outcome) {
        case clocksync::Outcome::BeyondBound:
            // Two different bounds share this outcome. When beyondDrift is filled, the limit since
            // the last set applied; otherwise it was --max-step. The allowed step comes ready in
            // maxStepNs, while "1 s + 500 ppm" is only text and must be kept in step with the
            // rule: 10000 s after a set, that formula gives 6 s.
            if (p.beyondDrift) {
                return "the clock was set " + Seconds(p.beyondDrift->sinceSetNs) + " ago in this boot (--state-file " +
                       rtl::PrintableText(o.stateFile) + "); a step of " +
                       Printf("%+.3f s", static_cast<double>(p.stepNs) / 1e9) + " is more than the 1 s + 500 ppm (" +
                       Seconds(p.beyondDrift->maxStepNs) +
                       ") allowed since: a server that moves the clock on every run is not followed (remove the "
                       "file to allow the step)";
            }
            // The sign becomes a word, so the amount is printed without one: a stepNs of
            // -90000000000 reads "90.000 s behind".
            return "the servers' time is " + Seconds(std::llabs(p.stepNs)) + (p.stepNs > 0 ? " ahead of" : " behind") +
                   " the system clock, more than the bound of " + std::to_string(o.maxStepSeconds) +
                   " s (--max-step SECONDS allows a larger step; 0, any step)";
        case clocksync::Outcome::BeforeBuildDay:
            return "the new time would lie before " + UtcDay(clocksync::Policy{}.notBeforeUnixSeconds) +
                   ", when this program was built: no server's time can be that early";
        case clocksync::Outcome::NoMajority:
            // Four servers split two against two are told as equal groups. Where each server
            // stands alone the group size is 1, and the count below says more.
            if (p.groups >= 2 && p.groupSize >= 2) {
                return "the " + Servers(p) + " asked split into " + std::to_string(p.groups) + " equal groups of " +
                       std::to_string(p.groupSize) +
                       " that do not agree with each other on the time; no group outnumbers the others";
            }
            // More than half is needed, and the integer division gives that for even and odd
            // counts: 3 of 4, and also 3 of 5.
            return "only " + std::to_string(p.agreeing) + " of the " + std::to_string(p.deciding) + " " + Servers(p) +
                   " asked agree on the time; a majority (" + std::to_string(p.deciding / 2 + 1) + ") is needed";
        case clocksync::Outcome::NotAuthenticated:
            if (p.votes.size() == 1) {
                return "the server's answer was not authenticated, and --require-auth takes authenticated (NTS) "
                       "answers only";
            }
            // With the option set, it is named as the cause; without it, the rule that asking NTS
            // servers brings with it is explained instead.
            if (o.requireAuth) {
                return "no server gave an authenticated (NTS) answer, and --require-auth takes those only";
            }
            return "none of the NTS servers asked gave an authenticated answer; where NTS servers are asked, "
                   "unauthenticated answers alone never set the clock";
        default:
            break;
    }
    return NotSetReason(r.outcome);
}

// One line for all votes, in which each part after the first count appears only if it has servers
// to name. With two of three agreeing it may read "Agreeing: 2 of 3 (a:123, b:123); falsetickers,
// left out: c:123 (offset +5.000 s)". The total is of distinct servers, not of names given.
std::string TextVotes(const clocksync::SyncResult& r) {
    using clocksync::Vote;
    std::string line = "Agreeing: " + std::to_string(r.plan.agreeing) + " of " + std::to_string(r.plan.servers);
    const std::string agreeing = ServerList(
        r, [](const Vote& v) { return v.agrees; }, false);
    if (!agreeing.empty()) line += " (" + agreeing + ")";
    const std::string falsetickers = ServerList(
        r, [](const Vote& v) { return v.Falseticker(); }, true);
    if (!falsetickers.empty()) line += "; falsetickers, left out: " + falsetickers;
    const std::string unauthenticated = ServerList(
        r, [](const Vote& v) { return v.unauthenticated; }, true);
    if (!unauthenticated.empty()) line += "; not authenticated, left out: " + unauthenticated;
    const std::string same = SameServers(r.plan);
    if (!same.empty()) line += "; counted once: " + same;
    // Names counted under another server are skipped, as the part before has listed them already.
    const std::string silent = ServerList(
        r, [](const Vote& v) { return v.Counted() && !v.answered; }, false);
    if (!silent.empty()) line += "; no time from " + silent;
    return line + "\n";
}

std::string TextCombinedSync(const clocksync::SyncResult& r, const Options& o, rtl::TDateTime clockAfter,
                             double zoneOffset) {
    if (r.outcome != clocksync::Outcome::Set) return "System clock not set: " + NotSetReason(r, o) + "\n";
    const clocksync::Plan& p = r.plan;
    std::string agreed = "the offset " + std::to_string(p.agreeing) + " of " + std::to_string(p.servers) + " " +
                         (p.servers < p.votes.size() ? "distinct " : "") + "servers agree on";
    // When authenticated answers decide, the sentence is replaced by one that counts them apart
    // from the rest.
    if (p.authenticatedDecide) {
        const auto authenticated = std::count_if(p.votes.begin(), p.votes.end(),
                                                 [](const clocksync::Vote& v) { return v.agrees && v.authenticated; });
        // The agreeing total includes both kinds, so the others are what remains: with 5 agreeing,
        // 3 of them authenticated, and 4 deciding, it reads "3 of the 4 NTS servers" and "with 2
        // unauthenticated". The difference is unsigned, so the total must not be smaller than the
        // votes counted here.
        agreed = "the offset " + std::to_string(authenticated) + " of the " + std::to_string(p.deciding) + " " +
                 Servers(p) + " asked agree on (authenticated), with " +
                 std::to_string(p.agreeing - static_cast<std::size_t>(authenticated)) +
                 " unauthenticated that agree with them";
    }
    // This is the step of the planned change, in microseconds: 12500 prints as "+12.500 ms".
    return "System clock stepped by " + Printf("%+.3f ms", static_cast<double>(p.change.stepMicroseconds) / 1e3) +
           ", " + agreed + "; it now reads " + IsoLocal(clockAfter, true, zoneOffset) + "\n";
}

// Fields come out in the order they are assigned here, and those that do not apply are left out
// instead of being null. The cause is a short word for programs, the reason the same sentence the
// text report gives.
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
    // These three outcomes have no combined offset to show, so the field is missing rather than a
    // misleading 0.
    if (r.outcome != clocksync::Outcome::NoMajority && r.outcome != clocksync::Outcome::NoAnswer &&
        r.outcome != clocksync::Outcome::NotAuthenticated) {
        // The majority's combined offset, taken or not.
        j["offset_ms"] = static_cast<double>(r.plan.stepNs) / 1e6;
    }
    // Asked counts the votes, one per name given; distinct counts the servers behind them. They
    // differ when two names lead to one server.
    j["asked"] = r.plan.votes.size();
    j["distinct"] = r.plan.servers;
    j["agreeing"] = r.plan.agreeing;
    j["authenticated_decide"] = r.plan.authenticatedDecide;
    // Unlike the text, this also reports groups of a single server.
    if (r.outcome == clocksync::Outcome::NoMajority && r.plan.groups >= 2) {
        j["groups"] = r.plan.groups;
        j["group_size"] = r.plan.groupSize;
    }
    Json servers = Json::array();
    // Each vote must give exactly one entry, in order, because same_server_as refers to entries by
    // their position, counted from 0.
    for (const clocksync::Vote& v : r.plan.votes) {
        Json s;
        s["host"] = v.host;
        s["port"] = v.port;
        if (!v.peer.empty()) s["peer"] = v.peer;
        s["answered"] = v.answered;
        s["agrees"] = v.agrees;
        s["authenticated"] = v.authenticated;
        // Without an answer there is no offset or error to report, and both fields are missing.
        if (v.answered) {
            s["offset_ms"] = static_cast<double>(v.offsetNs) / 1e6;
            s["error_ms"] = static_cast<double>(v.errorNs) / 1e6;
        }
        // The first reason that fits wins, so an entry has at most one left_out. Being another
        // name of a counted server goes before the other reasons.
        if (!v.Counted()) {
            s["same_server_as"] = v.sameAs;  // the index of the entry it counts under
            s["left_out"] = "same-server";
        } else if (v.unauthenticated) {
            s["left_out"] = "not-authenticated";
        } else if (v.Falseticker()) {
            s["left_out"] = "falseticker";
        }
        servers.push_back(s);
    }
    j["servers"] = servers;
    // The clock's reading is given whether or not it was set.
    j["system"] = IsoLocal(clockAfter, true, zoneOffset);
    return JsonLine(j);
}

}  // namespace cli
