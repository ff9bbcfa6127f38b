#pragma once
// One table for every front end: how the system's time service answers a sync, and what
// the clock setter, the window and sarnovik-cli make of it.

#include <memory>
#include <string>
#include <vector>

#include "core/system/clock/SetLocalClock.h"
#include "tests/support/PrivateSystemBus.h"

namespace bustest {

enum class ServiceState {
    Answering,  // the stand-in owns org.freedesktop.timedate1 and answers with errorName
    NoService,  // the bus runs, nobody owns the name
    NoBus,      // nothing listens at the address
};

struct SyncOutcomeCase {
    const char* name;
    ServiceState service;
    const char* errorName;  // empty: success
    clocksvc::ClockOutcome outcome;
    const char* windowStatus;  // the status line after the sync; a set clock keeps the please-wait text
    const char* cliReason;     // the CLI's line on stderr after "System clock not set: "; empty when set
    int cliExitCode;
};

inline const std::vector<SyncOutcomeCase>& SyncOutcomeCases() {
    using clocksvc::ClockOutcome;
    static const char* const kNoRightText = "系统时间未校验：没有修改系统时间的权限";
    static const char* const kNoRightReason =
        "this program has no right to change the system time (Linux: run as root, from the "
        "sarnovik-sync service, or let the time service ask an administrator; Windows: administrator rights)";
    static const std::vector<SyncOutcomeCase> cases = {
        {"Success", ServiceState::Answering, "", ClockOutcome::Set, "请稍候正在校验时间...", "", 0},
        {"AccessDenied", ServiceState::Answering, "org.freedesktop.DBus.Error.AccessDenied", ClockOutcome::NoRight,
         kNoRightText, kNoRightReason, 3},
        {"InteractiveAuthorizationRequired", ServiceState::Answering,
         "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", ClockOutcome::NoRight, kNoRightText,
         kNoRightReason, 3},
        {"AutomaticTimeSyncEnabled", ServiceState::Answering, "org.freedesktop.timedate1.AutomaticTimeSyncEnabled",
         ClockOutcome::AutomaticSyncOn, "系统时间未校验：系统已开启自动时间同步（可用 timedatectl set-ntp false 关闭）",
         "automatic time synchronisation is on (an administrator can turn it off with 'timedatectl set-ntp false')", 3},
        {"UnknownError", ServiceState::Answering, "org.example.Stand.In.Broken", ClockOutcome::Refused,
         "系统时间未校验：系统拒绝了新时间", "the system refused the new time", 3},
        {"NoService", ServiceState::NoService, "", ClockOutcome::NoRight, kNoRightText, kNoRightReason, 3},
        {"NoBus", ServiceState::NoBus, "", ClockOutcome::NoRight, kNoRightText, kNoRightReason, 3},
    };
    return cases;
}

// Readies the private bus for one case: a stand-in that answers with the case's error, a
// bus where nobody owns the name, or no bus at all. Returns the stand-in (null when the
// case has none); the caller checks that it is Ready() before the sync.
inline std::unique_ptr<FakeTimedated> ServiceFor(const PrivateSystemBus& bus, const SyncOutcomeCase& c) {
    std::unique_ptr<FakeTimedated> timedated;
    if (c.service == ServiceState::Answering) {
        timedated = std::make_unique<FakeTimedated>(bus.Address());
        if (timedated->Ready()) timedated->Answer(c.errorName);
    }
    if (c.service == ServiceState::NoBus) {
        bus.UseNoBus();
    } else {
        bus.UseBus();
    }
    return timedated;
}

}  // namespace bustest
