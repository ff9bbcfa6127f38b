// sarnovik-cli: the time client (RFC 868 over TCP or UDP, SNTP, NTS) for scripts, servers and
// monitoring systems.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/Causes.h"
#include "cli/CheckMode.h"
#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/HostQuery.h"
#include "cli/Metrics.h"
#include "cli/NtsProgram.h"
#include "cli/ProcessLimits.h"
#include "cli/SyncReport.h"
#include "core/sync/ClockSync.h"
#include "core/sync/MeasureForSync.h"
#include "core/sync/StepHistory.h"
#include "core/base/rtl/Exception.h"
#include "core/base/rtl/Now.h"
#include "core/measure/FailureCause.h"
#include "core/measure/NtsMeasurer.h"
#include "core/measure/TimeSource.h"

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

// One host's answer or failure; the exit code it stands for. Answers go to standard
// output, failures to standard error as "HOST:PORT: cause"; with --json both are objects
// on standard output.
int PrintOutcome(const cli::Options& o, const cli::HostOutcome& h) {
    const bool json = o.output == cli::Output::Json;
    const bool longForm = o.output == cli::Output::Long;
    if (h.ntp) {
        Print(json ? cli::JsonReport(*h.ntp) : longForm ? cli::LongReport(*h.ntp) : cli::TextLine(*h.ntp));
        return kExitOk;
    }
    if (h.answer) {
        const bool noTime = h.answer->count == 0;
        if (json) {
            Print(cli::JsonReport(*h.answer));
        } else if (noTime) {
            Print(cli::TextLine(*h.answer), stderr);
        } else {
            Print(longForm ? cli::LongReport(*h.answer) : cli::TextLine(*h.answer));
        }
        return noTime ? kExitFailed : kExitOk;
    }
    Print(json ? cli::JsonFailure(h.failure) : cli::TextFailure(h.failure), json ? stdout : stderr);
    return kExitFailed;
}

cli::HostOutcome QueryOne(const cli::Options& o, std::size_t i) { return cli::QueryHost(o.addresses[i], o); }

// Every host's result as metrics, on standard output or into the file: a server's failure
// is a sample of its own (sarnovik_up 0), so only a file that cannot be written fails.
int Metrics(const cli::Options& o) {
    cli::MetricsRows rows;
    cli::QueryAll(
        o.hosts.size(), o.jobs, [&](std::size_t i) { return QueryOne(o, i); },
        [&](std::size_t, const cli::HostOutcome& h) { rows.Add(h); });
    const std::string text = rows.Text();
    if (o.metricsFile.empty()) {
        Print(text);
        return kExitOk;
    }
    if (const std::string why = cli::WriteFileAtomically(o.metricsFile, text); !why.empty()) {
        Print("sarnovik-cli: " + why + "\n", stderr);
        return kExitFailed;
    }
    return kExitOk;
}

int Query(const cli::Options& o) {
    if (o.output == cli::Output::Metrics) return Metrics(o);
    int worst = kExitOk;
    cli::QueryAll(
        o.hosts.size(), o.jobs, [&](std::size_t i) { return QueryOne(o, i); },
        [&](std::size_t, const cli::HostOutcome& h) { worst = std::max(worst, PrintOutcome(o, h)); });
    return worst;
}

int Check(const cli::Options& o) {
    const cli::Thresholds thresholds{o.warningSeconds, o.criticalSeconds};
    bool any = false;
    cli::CheckState worst = cli::CheckState::Ok;
    cli::QueryAll(
        o.hosts.size(), o.jobs, [&](std::size_t i) { return QueryOne(o, i); },
        [&](std::size_t, const cli::HostOutcome& h) {
            const cli::CheckResult r = cli::CheckHostOutcome(h, thresholds);
            Print(r.line);
            worst = any ? cli::WorseState(worst, r.state) : r.state;
            any = true;
        });
    return static_cast<int>(worst);
}

// One server: what it sent, then what was done, as one JSON object, or the query's report
// and a line about the clock.
int ReportOneSync(const cli::Options& o, const cli::HostOutcome& h, const clocksync::SyncResult& r) {
    const bool set = r.outcome == clocksync::Outcome::Set;
    const std::string cause = set ? std::string() : cli::CauseWord(r);
    const std::string reason = set ? std::string() : cli::NotSetReason(r, o);
    const rtl::TDateTime after = rtl::Now();
    const bool json = o.output == cli::Output::Json;
    const bool longForm = o.output == cli::Output::Long;
    std::string query;
    std::string done;
    if (h.ntp) {
        const cli::SntpSyncReport s{*h.ntp, set, cause, reason, r.plan.change.stepMicroseconds, after};
        query = json ? cli::JsonSync(s) : longForm ? cli::LongReport(s.query) : cli::TextLine(s.query);
        done = json ? std::string() : cli::TextSync(s);
    } else {
        const cli::SyncReport s{*h.answer, set, cause, reason, after};
        query = json ? cli::JsonSync(s) : longForm ? cli::LongReport(s.query) : cli::TextLine(s.query);
        done = json ? std::string() : cli::TextSync(s);
    }
    // A count of 0 is no time: its line is a failure's, on standard error.
    const bool noTime = h.answer && h.answer->count == 0;
    Print(query, noTime && !json ? stderr : stdout);
    if (!done.empty()) Print(done, set ? stdout : stderr);
    return set ? kExitOk : kExitNotSet;
}

// Several servers: each one's answer or failure as in print mode, each one's vote, and what
// was done with the offset their majority agrees on.
int ReportCombinedSync(const cli::Options& o, const std::vector<cli::HostOutcome>& hosts,
                       const clocksync::SyncResult& r) {
    double zone = 0.0;
    for (const cli::HostOutcome& h : hosts) {
        PrintOutcome(o, h);
        if (h.ntp) zone = h.ntp->zoneOffset;
        if (h.answer && h.answer->count != 0) zone = h.answer->zoneOffset;
    }
    const rtl::TDateTime after = rtl::Now();
    const bool set = r.outcome == clocksync::Outcome::Set;
    if (o.output == cli::Output::Json) {
        Print(cli::JsonCombinedSync(r, o, after, zone));
    } else {
        Print(cli::TextVotes(r));
        Print(cli::TextCombinedSync(r, o, after, zone), set ? stdout : stderr);
    }
    if (set) return kExitOk;
    return r.outcome == clocksync::Outcome::NoAnswer ? kExitFailed : kExitNotSet;
}

// The servers asked at once, each once (or --samples times), then the clock changed by the
// sync layer as their answers ask, within the bound and the drift limit of --state-file: one
// Time Protocol server's count set as the clock's time, one SNTP server's offset stepped to
// the microsecond, several servers' agreed offset stepped.
int Sync(const cli::Options& o) {
    clocksync::Policy policy;
    policy.maxStepSeconds = o.maxStepSeconds;
    policy.requireAuth = o.requireAuth;
    if (!o.stateFile.empty()) {
        const clocksync::LoadedStepHistory history = clocksync::LoadStepHistory(o.stateFile);
        if (!history.warning.empty()) Print("sarnovik-cli: warning: " + history.warning + "\n", stderr);
        policy.driftLimit = history.limit;
    }
    const std::vector<cli::HostOutcome> hosts =
        clocksync::MeasureForSync(cli::SettingsOf(o), o.addresses, o.samples, o.jobs);
    const bool one = hosts.size() == 1;
    if (one && !hosts.front().Answered()) return PrintOutcome(o, hosts.front());
    clocksync::SyncResult result;
    try {
        result = clocksync::Sync(hosts, policy);
    } catch (const rtl::Exception& e) {
        // The zone could not be read for the local time handed along: the query failed.
        cli::HostOutcome failed = hosts.front();
        failed.answer.reset();
        failed.failure.cause = sources::CauseOfCurrentException();
        failed.failure.className = e.ClassName();
        failed.failure.message = e.Message();
        return PrintOutcome(o, failed);
    }
    const int code = one ? ReportOneSync(o, hosts.front(), result) : ReportCombinedSync(o, hosts, result);
    if (!o.stateFile.empty()) {
        if (const std::string why = clocksync::RecordStepHistory(o.stateFile, result); !why.empty()) {
            Print("sarnovik-cli: warning: the clock was set, but its state file was not written: " + why + "\n",
                  stderr);
        }
    }
    // What the clock reads now, against what was asked: a change that the system said it
    // made but did not make shows here.
    if (result.outcome == clocksync::Outcome::Set && std::llabs(result.residualNs) > 500'000'000) {
        Print("sarnovik-cli: warning: the system clock reads " +
                  std::to_string(static_cast<double>(result.residualNs) / 1e9) +
                  " s from the time asked for; the change may not have taken\n",
              stderr);
    }
    return code;
}

// Check mode's service name once the options are read; before that, whether they ask for
// check mode at all is read from the words themselves.
const char* checkService = nullptr;

// Memory ran out beyond what one host's failure can carry (reading the options, printing a
// report): one fixed line, which takes none, and the code of a failure (UNKNOWN in check mode).
int OutOfMemory(int argc, char** argv) {
    bool check = checkService != nullptr;
    for (int i = 1; i < argc && !check; ++i) check = std::strcmp(argv[i], "--check") == 0;
    if (check) {
        std::fputs(checkService != nullptr ? checkService : "TIME", stdout);
        std::fputs(" UNKNOWN - out of memory\n", stdout);
        std::fflush(stdout);
        return static_cast<int>(cli::CheckState::Unknown);
    }
    std::fputs("sarnovik-cli: out of memory\n", stderr);
    return kExitFailed;
}

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::ParseOptions(args);
    if (!parsed.options) {
        if (parsed.checkWanted) {
            // A monitoring system reads a status line and the exit code: UNKNOWN, never the
            // usage code 2, which it would take for CRITICAL.
            Print(cli::UsageErrorLine(parsed));
            return static_cast<int>(cli::CheckState::Unknown);
        }
        Print("sarnovik-cli: " + parsed.error + "\nTry 'sarnovik-cli --help'.\n", stderr);
        return kExitUsage;
    }
    cli::RaiseOpenFileLimit();
    const cli::Options& o = *parsed.options;
    if (o.mode == cli::Mode::Check && !o.addresses.empty())
        checkService = cli::ServiceName(o.addresses.front().protocol);
    if (o.help) {
        Print(cli::UsageText());
        return kExitOk;
    }
    if (o.version) {
        Print("sarnovik-cli " SARNOVIK_VERSION_TEXT "\n");
        return kExitOk;
    }
    if (cli::NeedsNts(o) && !sources::NtsAvailable()) {
        const std::string why = cli::ExecNtsProgram(argv);
        if (o.mode == cli::Mode::Check) {
            Print("NTS UNKNOWN - " + why + "\n");
            return static_cast<int>(cli::CheckState::Unknown);
        }
        Print("sarnovik-cli: " + why + "\n", stderr);
        return kExitFailed;
    }
    if (cli::NeedsNts(o)) sources::StartNts(o.caFile);  // before the queries' threads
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

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(argc, argv);
    }
}
