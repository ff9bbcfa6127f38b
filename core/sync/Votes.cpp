/*
 * Turns the measurements of several servers into votes and decides from them whether the clock is
 * to be stepped, and by how much. VotesOf makes one vote per measurement, then has MarkSameServers
 * point repeated peers at a single vote. DecideAmong works on the votes held in a Plan: it picks
 * the servers that may decide, passes their intervals to Select, and gives the agreeing ones to
 * Combine for the offset. Votes refer to one another by index, so their order must not change in
 * between.
 */
#include "core/sync/Votes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "core/measure/Offset.h"
#include "core/sync/Selection.h"

namespace clocksync {
namespace {

std::string ServerText(const Vote& v) { return v.host + ":" + std::to_string(v.port); }

Sample SampleOfVote(const Vote& v) { return {v.offsetNs, v.errorNs}; }

}  // namespace

std::vector<Vote> VotesOf(const std::vector<sources::Measurement>& measurements, std::int64_t atUnixNs) {
    std::vector<Vote> votes;
    votes.reserve(measurements.size());
    for (const sources::Measurement& m : measurements) {
        Vote v;
        v.host = m.host;
        v.port = m.port;
        v.peer = m.peer;
        v.asksNts = m.protocol == sources::ServerProtocol::Nts;
        // False too for a measurement without an NTP part.
        v.authenticated = m.ntp && m.ntp->authenticated;
        // Without an offset the vote stays in the list as unanswered, so a silent server is still
        // there to be counted.
        if (const std::optional<sources::Offset> offset = sources::OffsetOf(m, atUnixNs)) {
            v.answered = true;
            v.offsetNs = offset->offsetNs;
            v.errorNs = offset->errorNs;
        }
        votes.push_back(v);
    }
    // Has to follow the loop: it reads answered and authenticated, and stores indexes into the
    // finished list.
    MarkSameServers(votes);
    return votes;
}

void MarkSameServers(std::vector<Vote>& votes) {
    std::map<std::string, std::vector<std::size_t>> byPeer;
    for (std::size_t i = 0; i < votes.size(); ++i) {
        // Clears earlier marks, so the function can run again on the same votes.
        votes[i].sameAs = kCountsItself;
        if (!votes[i].peer.empty()) byPeer[votes[i].peer].push_back(i);
    }
    for (const auto& [peer, named] : byPeer) {
        if (named.size() < 2) continue;
        // Indexes were added in ascending order, so each search finds the earliest match. If votes
        // 0, 2 and 5 share a peer, 0 is silent, 2 answered plainly and 5 authenticated, then 5 is
        // kept and 0 and 2 point to it.
        auto kept = std::find_if(named.begin(), named.end(),
                                 [&](std::size_t i) { return votes[i].answered && votes[i].authenticated; });
        if (kept == named.end())
            kept = std::find_if(named.begin(), named.end(), [&](std::size_t i) { return votes[i].answered; });
        if (kept == named.end()) kept = named.begin();
        for (const std::size_t i : named) {
            if (i != *kept) votes[i].sameAs = *kept;
        }
    }
}

// Adds to plan.deciding and only ever raises the agrees and unauthenticated flags, so the plan
// must arrive with these clear.
void DecideAmong(Plan& plan, const Policy& policy) {
    std::vector<Vote>& votes = plan.votes;
    plan.servers =
        static_cast<std::size_t>(std::count_if(votes.begin(), votes.end(), [](const Vote& v) { return v.Counted(); }));
    const auto counted = [&](auto&& test) {
        return std::any_of(votes.begin(), votes.end(), [&](const Vote& v) { return v.Counted() && test(v); });
    };
    // Where NTS servers were asked, an attacker in the path could still forge the others'
    // answers, or block the NTS servers' own: only authenticated answers can decide then.
    plan.authenticatedDecide = policy.requireAuth || counted([](const Vote& v) { return v.asksNts; });
    const bool anyAnswer = counted([](const Vote& v) { return v.answered; });
    const bool anyAuthenticated = counted([](const Vote& v) { return v.answered && v.authenticated; });

    // The deciding servers: every one counted, or those asked with NTS.
    std::vector<Sample> samples;
    std::vector<std::size_t> sampled;  // the vote of each sample
    for (std::size_t i = 0; i < votes.size(); ++i) {
        const Vote& v = votes[i];
        if (!v.Counted() || (plan.authenticatedDecide && !v.asksNts)) continue;
        // Counted before the answer is looked at: with three NTS servers of which two gave
        // authenticated answers, deciding is 3 and samples holds 2.
        ++plan.deciding;
        if (v.answered && (v.authenticated || !plan.authenticatedDecide)) {
            samples.push_back(SampleOfVote(v));
            sampled.push_back(i);
        }
    }
    auto leaveOutUnauthenticated = [&] {
        for (Vote& v : votes) {
            if (v.Counted() && v.answered && !v.authenticated) v.unauthenticated = true;
        }
    };
    if (!anyAnswer) {
        plan.change.whyNone = Outcome::NoAnswer;
        return;
    }
    if (plan.authenticatedDecide && !anyAuthenticated) {
        leaveOutUnauthenticated();
        plan.change.whyNone = Outcome::NotAuthenticated;
        return;
    }

    const Selection selection = Select(samples, plan.deciding);
    plan.groupSize = selection.shared;
    plan.groups = selection.regions;
    std::vector<std::size_t> agreeing;  // indexes into the votes
    // Select numbers its truechimers by sample; sampled turns that into the vote's index.
    for (const std::size_t i : selection.truechimers) agreeing.push_back(sampled[i]);
    if (plan.authenticatedDecide) {
        if (!selection.found || policy.requireAuth) {
            leaveOutUnauthenticated();
        } else {
            // An unauthenticated answer joins only where its interval meets the region the
            // authenticated servers agree on; the step stays within that region.
            for (std::size_t i = 0; i < votes.size(); ++i) {
                const Vote& v = votes[i];
                if (v.Counted() && v.answered && !v.authenticated &&
                    Overlaps(SampleOfVote(v), selection.lowNs, selection.highNs)) {
                    agreeing.push_back(i);
                }
            }
        }
    }
    // Unauthenticated joiners were appended last; sorting puts the server text back in the order
    // of the votes.
    std::sort(agreeing.begin(), agreeing.end());
    for (const std::size_t i : agreeing) votes[i].agrees = true;
    plan.agreeing = agreeing.size();
    std::string servers;
    for (const std::size_t i : agreeing) servers += (servers.empty() ? "" : ", ") + ServerText(votes[i]);
    plan.change.server = servers;
    if (!selection.found) {
        plan.change.whyNone = Outcome::NoMajority;
        return;
    }
    // Holds every vote, even silent or repeated ones, so that the indexes in agreeing fit it.
    std::vector<Sample> all;
    for (const Vote& v : votes) all.push_back(SampleOfVote(v));
    const Combined combined = Combine(all, agreeing, selection.lowNs, selection.highNs);
    plan.change.kind = Change::Kind::StepBy;
    // Rounds to the nearest microsecond, halves away from zero, as the division truncates: -1500
    // ns becomes -2000 / 1000 = -2, and 1499 ns becomes 1999 / 1000 = 1.
    plan.change.stepMicroseconds = (combined.offsetNs + (combined.offsetNs < 0 ? -500 : 500)) / 1000;
    // Taken from the rounded value, so both fields state the same step.
    plan.stepNs = plan.change.stepMicroseconds * 1000;
}

}  // namespace clocksync
