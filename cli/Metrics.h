#pragma once
// The hosts' results in the OpenMetrics text format (which Prometheus' own text format
// reads too): one family per measured quantity, each sample labelled by server
// ("127.0.0.1:123") and protocol (time-tcp, time-udp, sntp, nts), "# EOF" at the end.
// No timestamps: node_exporter's textfile collector takes none, and a scrape stamps its own.

#include <set>
#include <string>
#include <vector>

#include "cli/HostQuery.h"

namespace cli {

// The hosts' results as they come in, a few numbers each (not the whole measurement), and
// their text at the end, each family together.
class MetricsRows {
public:
    // A host given twice is shown once, as first given.
    void Add(const HostOutcome& outcome);
    std::string Text() const;

private:
    struct Row {
        std::string labels;  // server="...",protocol="..."
        bool up = false;
        double offsetSeconds = 0;
        double errorSeconds = 0;
        double delaySeconds = 0;
        int stratum = -1;  // -1: none (the Time Protocol)
        bool authenticated = false;
        double seconds = 0;
        const char* cause = "";  // CauseWord, for a host without a time
    };
    static Row RowOf(const HostOutcome& outcome);

    std::vector<Row> rows_;
    std::set<std::string> seen_;
};

// sarnovik_up (1 with a usable time, else 0) and sarnovik_query_duration_seconds for every
// host; for one with a time sarnovik_offset_seconds, sarnovik_error_bound_seconds,
// sarnovik_delay_seconds, sarnovik_authenticated and, for SNTP and NTS, sarnovik_stratum;
// for one without, sarnovik_failure with its cause (CauseWord) as a label. A host given
// twice is shown once.
std::string MetricsText(const std::vector<HostOutcome>& outcomes);

// The label value of a protocol: "time-tcp", "time-udp", "sntp", "nts".
const char* ProtocolLabel(sources::ServerProtocol protocol);

// Writes text to path so that a reader sees the old file or the new one, never a part: a
// temporary file beside it, then renamed over it. The file can be read by everyone (a
// collector runs as another user). Empty on success, else why not, in one line.
std::string WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace cli
