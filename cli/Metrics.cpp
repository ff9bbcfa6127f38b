#include "cli/Metrics.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/Format.h"
#include "core/measure/FailureCause.h"
#include "core/measure/Offset.h"

namespace cli {
namespace {

// A label value: the endpoint is escaped already (no control characters, valid UTF-8);
// the format wants its backslashes and quotes escaped again.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// A number as the format reads it: the shortest exact text.
std::string Value(double v) { return Shortest(v); }

struct Sample {
    std::string labels;  // {server="...",protocol="..."} and more
    double value;
};

struct Family {
    const char* name;
    const char* unit;  // empty: none
    const char* help;
    std::vector<Sample> samples;
};

std::string Labels(const HostOutcome& o) {
    return "server=\"" + LabelValue(Endpoint(o.host, o.port)) + "\",protocol=\"" + ProtocolLabel(o.protocol) + "\"";
}

}  // namespace

const char* ProtocolLabel(sources::ServerProtocol protocol) {
    switch (protocol) {
        case sources::ServerProtocol::TimeProtocolUdp:
            return "time-udp";
        case sources::ServerProtocol::Sntp:
            return "sntp";
        case sources::ServerProtocol::Nts:
            return "nts";
        case sources::ServerProtocol::TimeProtocol:
        case sources::ServerProtocol::Invalid:
            break;
    }
    return "time-tcp";
}

std::string MetricsText(const std::vector<HostOutcome>& outcomes) {
    Family up{"sarnovik_up", "", "1 when the server gave a usable time, 0 when it did not.", {}};
    Family offset{"sarnovik_offset_seconds",
                  "seconds",
                  "The server's clock minus this computer's: the middle of the interval the true offset lies in.",
                  {}};
    Family bound{"sarnovik_error_bound_seconds",
                 "seconds",
                 "The true offset lies within this many seconds of sarnovik_offset_seconds, either way.",
                 {}};
    Family delay{"sarnovik_delay_seconds",
                 "seconds",
                 "The round trip: SNTP's delay less the server's own time; the Time Protocol's whole exchange.",
                 {}};
    Family stratum{"sarnovik_stratum", "", "The server's distance from a reference clock (SNTP, NTS).", {}};
    Family authenticated{"sarnovik_authenticated", "", "1 when the answer was authenticated (NTS), else 0.", {}};
    Family duration{
        "sarnovik_query_duration_seconds", "seconds", "The whole query, from the look-up to the close.", {}};
    Family failure{"sarnovik_failure", "", "1 for a server that gave no usable time, with why as its cause label.", {}};

    std::set<std::string> seen;
    for (const HostOutcome& o : outcomes) {
        const std::string labels = Labels(o);
        if (!seen.insert(labels).second) continue;  // a series appears once
        const std::optional<sources::Offset> measured = sources::OffsetOf(o);
        up.samples.push_back({labels, measured ? 1.0 : 0.0});
        duration.samples.push_back({labels, o.seconds});
        if (!measured) {
            failure.samples.push_back({labels + ",cause=\"" + CauseWord(sources::CauseOf(o)) + "\"", 1.0});
            continue;
        }
        offset.samples.push_back({labels, measured->Seconds()});
        bound.samples.push_back({labels, measured->ErrorSeconds()});
        if (o.ntp) {
            delay.samples.push_back({labels, o.ntp->result.DelaySeconds()});
            stratum.samples.push_back({labels, static_cast<double>(o.ntp->result.stratum)});
            authenticated.samples.push_back({labels, o.ntp->authenticated ? 1.0 : 0.0});
        } else {
            delay.samples.push_back({labels, static_cast<double>(o.answer->exchangeNs) / 1e9});
            authenticated.samples.push_back({labels, 0.0});
        }
    }

    std::string text;
    for (const Family* f : {&up, &offset, &bound, &delay, &stratum, &authenticated, &duration, &failure}) {
        if (f->samples.empty()) continue;
        text += std::string("# HELP ") + f->name + " " + f->help + "\n";
        text += std::string("# TYPE ") + f->name + " gauge\n";
        if (*f->unit) text += std::string("# UNIT ") + f->name + " " + f->unit + "\n";
        for (const Sample& s : f->samples) text += std::string(f->name) + "{" + s.labels + "} " + Value(s.value) + "\n";
    }
    return text + "# EOF\n";
}

std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A dot file of another name beside it: the collector reads *.prom only, and a rename
    // within one folder replaces the file at once.
    fs::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot write " + temporary.string();
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return "cannot write " + temporary.string();
        }
    }
    std::error_code error;
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    error);
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot replace " + path + ": " + error.message();
    }
    return {};
}

}  // namespace cli
