#pragma once
// What sarnovik-cli says about a sync: why the clock was left alone, and, with several
// servers, each server's vote and the combined step.

#include <string>

#include "cli/CliOptions.h"
#include "core/sync/ClockSync.h"

namespace cli {

// Why the clock was left alone, in one English clause, from the outcome alone.
std::string NotSetReason(clocksync::Outcome outcome);
// The same with what the sync knew: the difference and the bound, the build day, how many
// servers agreed.
std::string NotSetReason(const clocksync::SyncResult& result, const Options& o);

// Several servers: one line naming those that agree and the falsetickers, and one line of
// what was done.
std::string TextVotes(const clocksync::SyncResult& result);
std::string TextCombinedSync(const clocksync::SyncResult& result, const Options& o, rtl::TDateTime clockAfter,
                             double zoneOffset);
// The same as one JSON object: synced, stepped_ms or cause and reason, asked, agreeing, and servers
// with each one's host, port, answered, agrees, offset_ms and error_ms.
std::string JsonCombinedSync(const clocksync::SyncResult& result, const Options& o, rtl::TDateTime clockAfter,
                             double zoneOffset);

}  // namespace cli
