#pragma once
// What to believe when several servers were asked: each server once, authenticated answers
// first, and the one region a majority shares (Selection.h). The rules are those of
// ClockSync.h; this is where they are carried out for several servers.

#include <cstdint>
#include <vector>

#include "core/measure/Measurement.h"
#include "core/sync/ClockSync.h"

namespace clocksync {

// The votes of the measurements, in their order: each one's interval as it stands atUnixNs
// (ns since 1970: an answer's dispersion grows with its age), and the later names of a
// server already named marked as the same server (MarkSameServers).
std::vector<Vote> VotesOf(const std::vector<sources::Measurement>& measurements, std::int64_t atUnixNs);

// Votes whose peers are the same address and port name one server, which counts once: its
// authenticated answer is kept if it gave one, else its first answer, else its first entry;
// the others are marked as the same server as that one. A vote without a peer (nothing was
// reached) counts as a server of its own.
void MarkSameServers(std::vector<Vote>& votes);

// Several servers: judges plan.votes (agrees, unauthenticated), fills the plan's counts, and
// sets plan.change to a step by the agreed offset (StepBy, the server text naming those that
// agree) or to None with the reason: NoAnswer, NotAuthenticated, NoMajority. No bound is
// applied here.
void DecideAmong(Plan& plan, const Policy& policy);

}  // namespace clocksync
