#include "clocksync/ClockSync.h"

#include <optional>

#include "timeclient/IdTime.h"
#include "timeclient/TimeConversion.h"

namespace clocksync {

Outcome OutcomeOf(clocksvc::ClockOutcome outcome) {
    switch (outcome) {
        case clocksvc::ClockOutcome::NotAttempted:
            return Outcome::NotAttempted;
        case clocksvc::ClockOutcome::Set:
            return Outcome::Set;
        case clocksvc::ClockOutcome::NoRight:
            return Outcome::NoRight;
        case clocksvc::ClockOutcome::AutomaticSyncOn:
            return Outcome::AutomaticSyncOn;
        case clocksvc::ClockOutcome::Refused:
            break;
    }
    return Outcome::Refused;
}

Change ChangeFromCount(std::uint32_t count, std::uint32_t roundTripDelayMs, rtl::TDateTime baseDate,
                       const std::string& server) {
    Change change;
    change.server = server;
    // 0 stands for "no time": the clock is left alone and the zone is not asked.
    if (count == 0) return change;
    change.target.local = timeclient::CountToLocalDateTime(count, roundTripDelayMs, baseDate);
    const std::optional<std::int64_t> utc = timeclient::CountToUnixMicroseconds(count, roundTripDelayMs, baseDate);
    if (!utc) {
        change.whyNone = Outcome::Refused;  // beyond any calendar the clock could take
        return change;
    }
    change.kind = Change::Kind::SetTo;
    change.target.utcMicroseconds = *utc;
    change.target.server = server;
    return change;
}

Change ChangeFromSntp(const sntp::SntpResult& result) {
    Change change;
    change.kind = Change::Kind::StepBy;
    change.stepMicroseconds = result.StepMicroseconds();
    change.server = result.server;
    return change;
}

Change ChangeFrom(const sources::Measurement& m) {
    if (m.ntp) return ChangeFromSntp(m.ntp->result);
    if (m.answer) {
        return ChangeFromCount(m.answer->count, m.answer->roundTripDelayMs, m.answer->baseDate,
                               m.answer->host + ":" + std::to_string(m.answer->port));
    }
    return Change{};
}

Outcome Apply(const Change& change) {
    switch (change.kind) {
        case Change::Kind::SetTo:
            return OutcomeOf(clocksvc::SetLocalClock(change.target));
        case Change::Kind::StepBy:
            return OutcomeOf(clocksvc::StepClock(change.stepMicroseconds, change.server));
        case Change::Kind::None:
            break;
    }
    return change.whyNone;
}

}  // namespace clocksync
