#pragma once
// One query per host, its outcome kept as data, and many hosts asked at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "core/measure/Measurement.h"
#include "core/measure/TimeSource.h"

namespace cli {

// One host's measurement, as the time-source layer made it.
using HostOutcome = sources::Measurement;

// The settings of o for a query: the port, the bounds, the base date, the authorities.
sources::Settings SettingsOf(const Options& o);

// Asks the server of one address (as Options::addresses holds it) with the settings of o,
// once. Never raises: every failure of the query is in the outcome.
HostOutcome QueryHost(const sources::ServerAddress& address, const Options& o);

// Asks hosts 0 to count - 1 with at most jobs queries at once and hands each outcome to
// deliver in the order of hosts, as soon as it and all before it are done. deliver runs on the
// calling thread. Fewer queries run at once where the process's limits want it: no more
// than the descriptors left allow, and no more threads than the system would start (with
// none, the calling thread asks every host itself). A query that finds no free descriptor
// or memory is asked again once another has ended, for as long as others are being asked, so
// every host gets its own answer or error; a query that memory runs out for is that host's
// failure (cause NoResources), never the program's end, and one whose outcome there was no
// memory to keep is asked again when its turn to be delivered comes.
// When deliver raises, nothing more is delivered: the queries running end, and the exception
// goes on to the caller.
void QueryAll(std::size_t count, unsigned jobs, const std::function<HostOutcome(std::size_t)>& query,
              const std::function<void(std::size_t, const HostOutcome&)>& deliver);

}  // namespace cli
