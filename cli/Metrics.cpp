/*
 * Turns query outcomes into one metrics text and can put a text on disk in a single step. Each
 * outcome is cut down to a row of labels and numbers as it is added, so the full measurements need
 * not be kept, and a row whose labels were seen before is dropped. The text is built only at the
 * end, because the samples of one family must stand together: all rows are walked once per family.
 * Writing the file is independent of the rows and takes any text.
 */
#include "cli/Metrics.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/Format.h"
#include "core/measure/FailureCause.h"
#include "core/base/rtl/PrintableText.h"
#include "core/measure/Offset.h"

namespace cli {
namespace {

// A label value: the endpoint is escaped already (no control characters, valid UTF-8);
// the format wants its backslashes and quotes escaped again.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A quote left bare would end the label value early, so a"b is written as a\"b, and a
        // backslash is doubled.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// The label set without its braces, so that the failure family can append its cause. It is also
// the key by which duplicates are found: one endpoint asked by two protocols gives two rows.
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
        // Invalid shares the plain TCP label. Without a default branch the compiler can warn when
        // a new protocol has no label here.
        case sources::ServerProtocol::TimeProtocol:
        case sources::ServerProtocol::Invalid:
            break;
    }
    return "time-tcp";
}

MetricsRows::Row MetricsRows::RowOf(const HostOutcome& o) {
    Row row;
    // Labels and duration are set before the early return below, because the families for a host
    // without a time need them too.
    row.labels = Labels(o);
    row.seconds = o.seconds;
    const std::optional<sources::Offset> measured = sources::OffsetOf(o);
    if (!measured) {
        row.cause = CauseWord(sources::CauseOf(o));
        return row;
    }
    row.up = true;
    row.offsetSeconds = measured->Seconds();
    row.errorSeconds = measured->ErrorSeconds();
    // SNTP and NTS results bring their own delay, stratum and authentication. Otherwise the answer
    // must be present, as it is read unchecked; stratum stays -1, and an exchange of 25000000 ns
    // becomes a delay of 0.025 s.
    if (o.ntp) {
        row.delaySeconds = o.ntp->result.DelaySeconds();
        row.stratum = o.ntp->result.stratum;
        row.authenticated = o.ntp->authenticated;
    } else {
        row.delaySeconds = static_cast<double>(o.answer->exchangeNs) / 1e9;
    }
    return row;
}

void MetricsRows::Add(const HostOutcome& outcome) {
    Row row = RowOf(outcome);
    // The insert copies the labels, so the row still holds its own when it is moved into the list.
    if (!seen_.insert(row.labels).second) return;  // a series appears once
    rows_.push_back(std::move(row));
}

std::string MetricsRows::Text() const {
    struct Family {
        const char* name;
        const char* unit;  // empty: none
        const char* help;
        // The row's value, or none where the family has no sample of it.
        std::optional<double> (*value)(const Row&);
    };
    // One entry per family, written in this order. The lambdas capture nothing, which lets them be
    // stored as plain function pointers; one that returns nullopt leaves that host out of its
    // family.
    static const Family kFamilies[] = {
        {"sarnovik_up", "", "1 when the server gave a usable time, 0 when it did not.",
         [](const Row& r) -> std::optional<double> { return r.up ? 1.0 : 0.0; }},
        {"sarnovik_offset_seconds", "seconds",
         "The server's clock minus this computer's: the middle of the interval the true offset lies in.",
         [](const Row& r) -> std::optional<double> {
             if (!r.up) return std::nullopt;
             return r.offsetSeconds;
         }},
        {"sarnovik_error_bound_seconds", "seconds",
         "The true offset lies within this many seconds of sarnovik_offset_seconds, either way.",
         [](const Row& r) -> std::optional<double> {
             if (!r.up) return std::nullopt;
             return r.errorSeconds;
         }},
        {"sarnovik_delay_seconds", "seconds",
         "The round trip: SNTP's delay less the server's own time; the Time Protocol's whole exchange.",
         [](const Row& r) -> std::optional<double> {
             if (!r.up) return std::nullopt;
             return r.delaySeconds;
         }},
        {"sarnovik_stratum", "", "The server's distance from a reference clock (SNTP, NTS).",
         [](const Row& r) -> std::optional<double> {
             // Only a negative stratum means none; a stratum of 0 is still written.
             if (!r.up || r.stratum < 0) return std::nullopt;
             return r.stratum;
         }},
        {"sarnovik_authenticated", "", "1 when the answer was authenticated (NTS), else 0.",
         [](const Row& r) -> std::optional<double> {
             if (!r.up) return std::nullopt;
             return r.authenticated ? 1.0 : 0.0;
         }},
        {"sarnovik_query_duration_seconds", "seconds", "The whole query, from the look-up to the close.",
         [](const Row& r) -> std::optional<double> { return r.seconds; }},
    };
    std::string text;
    for (const Family& f : kFamilies) {
        std::string samples;
        for (const Row& r : rows_) {
            if (const std::optional<double> v = f.value(r)) {
                samples += std::string(f.name) + "{" + r.labels + "} " + Shortest(*v) + "\n";
            }
        }
        // A family without samples gets no header lines either, as the offset family when every
        // host failed.
        if (samples.empty()) continue;
        text += std::string("# HELP ") + f.name + " " + f.help + "\n";
        text += std::string("# TYPE ") + f.name + " gauge\n";
        if (*f.unit) text += std::string("# UNIT ") + f.name + " " + f.unit + "\n";
        text += samples;
    }
    // Kept out of the table because its samples carry an extra label, the cause.
    std::string failures;
    for (const Row& r : rows_) {
        if (!r.up) failures += "sarnovik_failure{" + r.labels + ",cause=\"" + r.cause + "\"} 1\n";
    }
    if (!failures.empty()) {
        text +=
            "# HELP sarnovik_failure 1 for a server that gave no usable time, with why as its cause label.\n"
            "# TYPE sarnovik_failure gauge\n" +
            failures;
    }
    // The end marker is written even when there are no rows.
    return text + "# EOF\n";
}

std::string MetricsText(const std::vector<HostOutcome>& outcomes) {
    MetricsRows rows;
    for (const HostOutcome& o : outcomes) rows.Add(o);
    return rows.Text();
}

std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A dot file of another name beside it: the collector reads *.prom only, and a rename
    // within one folder replaces the file at once.
    fs::path temporary = target;
    // For example, time.prom is first written as .time.prom.new in the same folder.
    temporary.replace_filename("." + target.filename().string() + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot write " + rtl::PrintableText(temporary.string());
        out << text;
        // Flushing brings out errors of buffered writes, such as a full disk, while the old file
        // is still untouched.
        out.flush();
        if (!out) {
            // Closed first, since Windows does not remove a file that is open.
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return "cannot write " + rtl::PrintableText(temporary.string());
        }
    }
    std::error_code error;
    // Set before the rename, so that the file does not appear under its final name with narrower
    // rights.
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    error);
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot replace " + rtl::PrintableText(path) + ": " + error.message();
    }
    return {};
}

}  // namespace cli
