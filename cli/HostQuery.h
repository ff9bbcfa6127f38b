#pragma once
// One query per host, its outcome kept as data, and many hosts asked at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliReport.h"

namespace cli {

struct HostOutcome {
    std::string host;
    std::uint16_t port = 37;
    std::optional<QueryReport> answer;  // the server's four bytes arrived (the count may be 0)
    std::optional<SntpReport> ntp;      // an SNTP answer (-n)
    FailureReport failure;              // what was raised when there is no answer
    double seconds = 0.0;               // the whole query, connect to close
};

// Asks one host with the settings of o (protocol, port, bounds, base date). Never raises:
// every failure of the query is in the outcome.
HostOutcome QueryHost(const std::string& host, const Options& o);

// Asks every host with at most jobs queries at once and hands each outcome to deliver in
// the order of hosts, as soon as it and all before it are done. deliver runs on the
// calling thread.
void QueryAll(const std::vector<std::string>& hosts, unsigned jobs,
              const std::function<HostOutcome(const std::string&)>& query,
              const std::function<void(std::size_t, const HostOutcome&)>& deliver);

}  // namespace cli
