#pragma once
// Measuring for a sync: the one road from a set of server addresses to the measurements that
// PlanSync is handed, the same for both front ends. Public time servers allow a client a
// request now and then, not a stream (NIST refuses service to clients that ask more often
// than once in 4 s; RFC 4330 asks for minutes between requests): each server is asked once
// unless a burst is asked for, and a burst leaves time between two requests to one server.

#include <cstdint>
#include <vector>

#include "core/measure/Measurement.h"
#include "core/measure/ServerAddress.h"
#include "core/measure/TimeSource.h"

namespace clocksync {

// Requests to one SNTP or NTS server for one sync: one unless told otherwise, at most eight.
constexpr int kDefaultSyncSamples = 1;
constexpr int kMaxSyncSamples = 8;
// In a burst, the least time from the end of one request to a server (its answer or its
// bound) to the next request to the same server: NTP's own burst spacing.
constexpr std::int32_t kSyncSampleSpacingMs = 2000;

// The measurements of the addresses for a sync, in their order, with the caller's time source
// (its clients and their settings; an NTS key exchange's keys and cookies stay in it for its
// next queries). An SNTP or NTS server is asked `samples` times (held to 1 ..
// kMaxSyncSamples), each request at least kSyncSampleSpacingMs after the previous one to it
// ended, and the answer with the lowest delay is kept, as NTP's clock filter keeps it: the one
// the network disturbed least. When none answered, the last failure stands. A kiss-o'-death
// ends the requests to that server: the SNTP client does not ask it again while the process
// runs. Other protocols are asked once. The addresses are asked in turn, round by round, so
// that a burst of several servers takes about as long as that of one; an address given
// twice (the same protocol, host and port) is asked once, its measurement standing for both.
// Each measurement's seconds is its whole burst. Never raises.
std::vector<sources::Measurement> MeasureForSync(sources::TimeSource& source,
                                                 const std::vector<sources::ServerAddress>& addresses,
                                                 int samples = kDefaultSyncSamples);

// The same with a time source of its own for each address, made from the settings
// (MakeTimeSource), and up to `jobs` addresses asked at once, each on a thread of its own
// (fewer where the system starts no more threads; the calling thread asks too).
std::vector<sources::Measurement> MeasureForSync(const sources::Settings& settings,
                                                 const std::vector<sources::ServerAddress>& addresses,
                                                 int samples = kDefaultSyncSamples, unsigned jobs = 32);

}  // namespace clocksync
