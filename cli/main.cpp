// sarnovik-cli: the time client (RFC 868 over TCP or UDP, SNTP) for scripts, servers and
// monitoring systems.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CheckMode.h"
#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/HostQuery.h"
#include "cli/SyncReason.h"
#include "clocksync/ClockSync.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Now.h"

#include <SarnovikVersion.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotSet = 3;

void Print(const std::string& text, FILE* to = stdout) {
    std::fputs(text.c_str(), to);
    std::fflush(to);  // each host's answer as soon as it is there
}

// One host's answer or failure; the exit code it stands for.
int PrintOutcome(const cli::Options& o, const cli::HostOutcome& h) {
    const bool single = o.hosts.size() == 1;
    if (h.ntp) {
        Print(o.json ? cli::JsonReport(*h.ntp) : single ? cli::TextReport(*h.ntp) : cli::TextLine(*h.ntp));
        return kExitOk;
    }
    if (h.answer) {
        const bool noTime = h.answer->count == 0;
        if (o.json) {
            Print(cli::JsonReport(*h.answer));
        } else if (single && noTime) {
            Print("'" + h.host + "' port " + std::to_string(h.port) + ": " + cli::kNoTimeMessage + "\n", stderr);
        } else {
            Print(single ? cli::TextReport(*h.answer) : cli::TextLine(*h.answer));
        }
        return noTime ? kExitFailed : kExitOk;
    }
    if (o.json) {
        Print(cli::JsonFailure(h.failure));
    } else if (single) {
        Print(cli::TextFailure(h.failure), stderr);
    } else {
        Print(cli::TextFailureLine(h.failure));
    }
    return kExitFailed;
}

int Query(const cli::Options& o) {
    int worst = kExitOk;
    cli::QueryAll(
        o.hosts, o.jobs, [&](const std::string& host) { return cli::QueryHost(host, o); },
        [&](std::size_t, const cli::HostOutcome& h) { worst = std::max(worst, PrintOutcome(o, h)); });
    return worst;
}

int Check(const cli::Options& o) {
    const cli::Thresholds thresholds{o.warningSeconds, o.criticalSeconds};
    bool any = false;
    cli::CheckState worst = cli::CheckState::Ok;
    cli::QueryAll(
        o.hosts, o.jobs, [&](const std::string& host) { return cli::QueryHost(host, o); },
        [&](std::size_t, const cli::HostOutcome& h) {
            const cli::CheckResult r = cli::CheckHostOutcome(h, thresholds, o.protocol);
            Print(r.line);
            worst = any ? cli::WorseState(worst, r.state) : r.state;
            any = true;
        });
    return static_cast<int>(worst);
}

// What the server sent, then what was done: one JSON object, or the query's report and a
// line about the clock.
int ReportSync(const cli::Options& o, const cli::HostOutcome& h, const clocksync::Change& change,
               clocksync::Outcome outcome) {
    const bool set = outcome == clocksync::Outcome::Set;
    const std::string reason = set ? std::string() : cli::NotSetReason(outcome);
    const rtl::TDateTime after = rtl::Now();
    std::string query;
    std::string done;
    if (h.ntp) {
        const cli::SntpSyncReport s{*h.ntp, set, reason, change.stepMicroseconds, after};
        query = o.json ? cli::JsonSync(s) : cli::TextReport(s.query);
        done = o.json ? std::string() : cli::TextSync(s);
    } else {
        const cli::SyncReport s{*h.answer, set, reason, after};
        query = o.json ? cli::JsonSync(s) : cli::TextReport(s.query);
        done = o.json ? std::string() : cli::TextSync(s);
    }
    Print(query);
    if (!done.empty()) Print(done, set ? stdout : stderr);
    return set ? kExitOk : kExitNotSet;
}

// One query, then the clock changed by the sync layer as the answer asks: the Time
// Protocol's count set as the clock's time, an SNTP offset stepped to the microsecond.
int Sync(const cli::Options& o) {
    const cli::HostOutcome h = cli::QueryHost(o.hosts.front(), o);
    if (!h.Answered()) return PrintOutcome(o, h);
    clocksync::Change change;
    try {
        change = clocksync::ChangeFrom(h);
    } catch (const rtl::Exception& e) {
        // The zone could not be read for the local time handed along: the query failed.
        cli::HostOutcome failed = h;
        failed.answer.reset();
        failed.failure.className = e.ClassName();
        failed.failure.message = e.Message();
        return PrintOutcome(o, failed);
    }
    return ReportSync(o, h, change, clocksync::Apply(change));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::ParseOptions(args);
    if (!parsed.options) {
        Print("sarnovik-cli: " + parsed.error + "\nTry 'sarnovik-cli --help'.\n", stderr);
        return kExitUsage;
    }
    const cli::Options& o = *parsed.options;
    if (o.help) {
        Print(cli::UsageText());
        return kExitOk;
    }
    if (o.version) {
        Print("sarnovik-cli " SARNOVIK_VERSION_TEXT "\n");
        return kExitOk;
    }
    switch (o.mode) {
        case cli::Mode::Sync:
            return Sync(o);
        case cli::Mode::Check:
            return Check(o);
        case cli::Mode::Print:
            break;
    }
    return Query(o);
}
