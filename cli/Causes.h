#pragma once
// What a failure is called: its word, from the fixed list that --json, --metrics and the
// manual page share, and its text, one line for people (the error lines, JSON's message,
// the status line of check mode).

#include <string>

#include "core/measure/FailureCause.h"
#include "core/measure/Measurement.h"
#include "core/sync/ClockSync.h"

namespace cli {

// "refused", "no-answer", "no-such-host", ...
const char* CauseWord(sources::FailureCause cause);
// Why the clock was not set: "no-right", "bound", "no-majority", ...; "none" when it was.
const char* CauseWord(clocksync::Outcome outcome);
// The same for a sync's result, which also tells a step beyond the drift limit of the state
// file ("drift-bound") from one beyond --max-step ("bound").
const char* CauseWord(const clocksync::SyncResult& result);

// A kiss-o'-death in plain words: "the server asks us to slow down (kiss-o'-death RATE)".
std::string KissOfDeathText(const std::string& code);

// Why a query failed, in a few lowercase words on one line, escaped (rtl::PrintableText): a
// socket error in the system's own words with its code, "connection refused (socket error
// 10061)"; a silent server, "no answer (read timed out)"; a server's answer as its client
// said it. An NTS query that failed at the NTP server the key exchange named says which.
std::string CauseText(const sources::Failure& failure);

// What a count of 0 is called in every report.
inline constexpr const char* kNoTimeMessage = "the server sent no time (a count of 0)";

}  // namespace cli
