// sarnovik-cli: the RFC 868 time client for scripts and servers.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "clock/LocalUtcOffset.h"
#include "clock/SetLocalClock.h"
#include "platform/net/IdException.h"
#include "platform/rtl/Now.h"
#include "timeclient/IdTime.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotSet = 3;

void Print(const std::string& text, FILE* to = stdout) { std::fputs(text.c_str(), to); }

void Configure(timeclient::TIdTime& client, const cli::Options& o) {
    client.SetHost(o.host);
    client.SetPort(o.port);
    client.SetTimeout(o.timeoutMs);
    client.SetConnectTimeout(timeclient::kDefaultConnectTimeoutMs);
    client.SetBaseDate(o.baseDate);
}

int Query(const cli::Options& o) {
    timeclient::TIdTime client;
    Configure(client, o);
    cli::QueryReport r;
    r.host = o.host;
    r.port = o.port;
    // One connection: the count is converted here exactly as DateTime converts it.
    r.count = client.DateTimeCard();
    r.roundTripDelayMs = client.RoundTripDelay();
    r.datetime = r.count == 0 ? 0.0
                              : timeclient::CountToDateTime(r.count, r.roundTripDelayMs, client.BaseDate(),
                                                            clocksvc::LocalUtcOffset());
    r.system = rtl::Now();
    Print(o.json ? cli::JsonReport(r) : cli::TextReport(r));
    return kExitOk;
}

std::string NotSetReason(clocksvc::ClockOutcome outcome) {
    switch (outcome) {
        case clocksvc::ClockOutcome::NotAttempted:
            return "the server sent no time (a count of 0)";
        case clocksvc::ClockOutcome::NoPrivilege:
            return "this program has no right to change the system time "
                   "(Linux: the cap_sys_time file capability; Windows: administrator rights)";
        case clocksvc::ClockOutcome::Refused:
            return "the system refused the new time";
        case clocksvc::ClockOutcome::Set:
            break;
    }
    return "unknown";
}

int Sync(const cli::Options& o) {
    timeclient::TIdTime client;
    Configure(client, o);
    clocksvc::ResetClockOutcome();
    cli::SyncReport s;
    s.host = o.host;
    s.port = o.port;
    s.set = client.SyncTime();
    if (!s.set) s.reason = NotSetReason(clocksvc::LastClockOutcome());
    s.system = rtl::Now();
    Print(o.json ? cli::JsonSync(s) : cli::TextSync(s), s.set || o.json ? stdout : stderr);
    return s.set ? kExitOk : kExitNotSet;
}

int Fail(const cli::Options& o, const cli::FailureReport& f) {
    Print(o.json ? cli::JsonFailure(f) : cli::TextFailure(f), o.json ? stdout : stderr);
    return kExitFailed;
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
        Print("sarnovik-cli 1.0.20130408\n");
        return kExitOk;
    }
    try {
        return o.sync ? Sync(o) : Query(o);
    } catch (const net::EIdSocketError& e) {
        return Fail(o, {e.ClassName(), e.Message(), e.LastError()});
    } catch (const rtl::Exception& e) {
        return Fail(o, {e.ClassName(), e.Message(), std::nullopt});
    } catch (const std::exception& e) {
        return Fail(o, {"Exception", e.what(), std::nullopt});
    }
}
