#include "core/sync/ClockSync.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "core/sync/SetterOutcome.h"
#include "core/sync/Votes.h"
#include "core/base/rtl/Clocks.h"
#include "core/measure/CountInstant.h"
#include "core/measure/Offset.h"

#include <SarnovikVersion.h>

namespace clocksync {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The middle of a Time Protocol server's second, which the count names cut to its start.
constexpr std::int64_t kHalfSecondUs = 500'000;
constexpr double kHalfSecondDays = 0.5 / 86400.0;

// A bound in seconds as nanoseconds, held at the ends of the range rather than overflowing.
std::int64_t BoundNs(std::int64_t seconds) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / kNsPerSecond;
    if (seconds > kMost) return std::numeric_limits<std::int64_t>::max();
    if (seconds < -kMost) return std::numeric_limits<std::int64_t>::min();
    return seconds * kNsPerSecond;
}

std::string ServerText(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// The step the user confirmed still stands: within the tolerance of it, and on its side of 0.
bool IsConfirmedStep(std::int64_t stepNs, const Policy& policy) {
    if (!policy.confirmedStepNs) return true;
    const std::int64_t seen = *policy.confirmedStepNs;
    if ((stepNs > 0) != (seen > 0) || (stepNs < 0) != (seen < 0)) return false;
    // Both on one side of 0, so the difference cannot overflow.
    const std::int64_t apart = stepNs > seen ? stepNs - seen : seen - stepNs;
    return apart <= policy.confirmedToleranceNs;
}

clocksvc::ClockTarget ClockTargetOf(const Target& target) {
    clocksvc::ClockTarget t;
    t.local = target.local;
    t.utcMicroseconds = target.utcMicroseconds;
    t.server = target.server;
    return t;
}

class DefaultPolicySource : public PolicySource {
public:
    Policy Current() override { return Policy{}; }
};

PolicySource& DefaultPolicy() {
    static DefaultPolicySource source;
    return source;
}

rtl::Seam<PolicySource> g_policySeam(DefaultPolicy);

}  // namespace

Policy::Policy() : notBeforeUnixSeconds(SARNOVIK_BUILD_DAY_UNIX_SECONDS) {}

rtl::Seam<PolicySource>& PolicySeam() { return g_policySeam; }

Policy CurrentPolicy() { return g_policySeam.Get().Current(); }

Policy ConfirmedPolicy(const Policy& policy, std::int64_t seenStepNs) {
    Policy confirmed = policy;
    confirmed.confirmedStepNs = seenStepNs;
    confirmed.confirmedToleranceNs = BoundNs(kConfirmedStepToleranceSeconds);
    if (policy.maxStepSeconds > 0) {
        // The seen step's size in whole seconds, rounded up, and the tolerance: the bound never
        // refuses a step the tolerance lets through.
        const std::uint64_t size =
            seenStepNs < 0 ? 0 - static_cast<std::uint64_t>(seenStepNs) : static_cast<std::uint64_t>(seenStepNs);
        const auto seconds = static_cast<std::int64_t>((size + kNsPerSecond - 1) / kNsPerSecond);
        confirmed.maxStepSeconds = std::max(policy.maxStepSeconds, seconds + kConfirmedStepToleranceSeconds);
    }
    return confirmed;
}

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
        case clocksvc::ClockOutcome::ServiceDidNotAnswer:
            return Outcome::ServiceDidNotAnswer;
        case clocksvc::ClockOutcome::ServiceAnswerNotUnderstood:
            return Outcome::ServiceAnswerNotUnderstood;
        case clocksvc::ClockOutcome::Refused:
            break;
    }
    return Outcome::Refused;
}

Change ChangeFromCount(std::uint32_t count, std::uint32_t roundTripDelayMs, rtl::TDateTime baseDate,
                       const std::string& server, std::int64_t nowUnixNs, std::optional<double> zoneOffset) {
    Change change;
    change.server = server;
    // 0 stands for "no time": the clock is left alone and the zone is not asked.
    if (count == 0) return change;
    const std::optional<sources::CountInstant> instant =
        sources::CountInstantNear(count, roundTripDelayMs, baseDate, nowUnixNs, zoneOffset);
    if (!instant) {
        change.whyNone = Outcome::Refused;  // beyond any calendar the clock could take
        return change;
    }
    change.target.local = instant->local + kHalfSecondDays;
    change.kind = Change::Kind::SetTo;
    change.target.utcMicroseconds = instant->utcMicroseconds + kHalfSecondUs;
    change.target.server = server;
    return change;
}

Change ChangeFromSntp(const sources::NtpAnswer& answer) {
    Change change;
    change.kind = Change::Kind::StepBy;
    change.stepMicroseconds = answer.StepMicroseconds();
    change.server = answer.server;
    return change;
}

bool SampleOf(const sources::Measurement& m, std::int64_t& offsetNs, std::int64_t& errorNs) {
    const std::optional<sources::Offset> offset = sources::OffsetOf(m);
    if (!offset) return false;
    offsetNs = offset->offsetNs;
    errorNs = offset->errorNs;
    return true;
}

Plan PlanSync(const std::vector<sources::Measurement>& measurements, const Policy& policy) {
    Plan plan;
    plan.plannedAtNs = rtl::CurrentClockSource().RealTimeNs();
    plan.votes = VotesOf(measurements, plan.plannedAtNs);

    if (measurements.size() == 1) {
        // One server: its answer as its protocol asks, the Time Protocol's instant to set or
        // SNTP's step.
        const sources::Measurement& m = measurements.front();
        Vote& vote = plan.votes.front();
        plan.servers = 1;
        plan.deciding = 1;
        if (policy.requireAuth && vote.answered && !vote.authenticated) {
            vote.unauthenticated = true;
            plan.change.whyNone = Outcome::NotAuthenticated;
            plan.change.server = ServerText(m.host, m.port);
        } else if (m.ntp) {
            plan.change = ChangeFromSntp(m.ntp->result);
            plan.stepNs = m.ntp->result.StepMicroseconds() * 1000;
        } else if (m.answer) {
            // A reading with a local time (the time-source layer's) carries the zone it was made in.
            const std::optional<double> zone =
                m.answer->datetime != 0.0 ? std::optional<double>(m.answer->zoneOffset) : std::nullopt;
            plan.change = ChangeFromCount(m.answer->count, m.answer->roundTripDelayMs, m.answer->baseDate,
                                          ServerText(m.answer->host, m.answer->port), plan.plannedAtNs, zone);
            if (plan.change.kind == Change::Kind::SetTo) {
                plan.stepNs = plan.change.target.utcMicroseconds * 1000 - plan.plannedAtNs;
            }
        } else {
            plan.change.whyNone = Outcome::NoAnswer;
            plan.change.server = ServerText(m.host, m.port);
        }
        vote.agrees = vote.answered && !vote.unauthenticated;
        plan.agreeing = vote.agrees ? 1 : 0;
    } else {
        DecideAmong(plan, policy);
    }

    if (plan.change.kind == Change::Kind::None) return plan;
    // The bounds: never before the build day; a step within the drift limit and of at most
    // maxStepSeconds, unless the clock itself reads a time before the build day: then it is
    // known to be wrong (a machine that booted with a dead clock battery), and only a large
    // step can put it right; a front end that asks its user first keeps the bounds
    // (boundsHoldForWrongClock). A confirmed step holds in every case.
    const std::int64_t buildDayNs = BoundNs(policy.notBeforeUnixSeconds);
    const bool clockKnownWrong = !policy.boundsHoldForWrongClock && plan.plannedAtNs < buildDayNs;
    const std::int64_t newTimeNs = plan.plannedAtNs + plan.stepNs;
    const std::int64_t stepSizeNs = std::llabs(plan.stepNs);
    const bool beyondDrift = policy.driftLimit && stepSizeNs > policy.driftLimit->maxStepNs;
    const bool beyondBound = policy.maxStepSeconds > 0 && stepSizeNs > BoundNs(policy.maxStepSeconds);
    if (newTimeNs < buildDayNs) {
        plan.change.kind = Change::Kind::None;
        plan.change.whyNone = Outcome::BeforeBuildDay;
    } else if (!IsConfirmedStep(plan.stepNs, policy) || (!clockKnownWrong && (beyondDrift || beyondBound))) {
        plan.change.kind = Change::Kind::None;
        plan.change.whyNone = Outcome::BeyondBound;
        if (beyondDrift && !clockKnownWrong) plan.beyondDrift = policy.driftLimit;
    }
    return plan;
}

Outcome Apply(const Change& change) {
    switch (change.kind) {
        case Change::Kind::SetTo:
            return OutcomeOf(clocksvc::SetLocalClock(ClockTargetOf(change.target)));
        case Change::Kind::StepBy:
            return OutcomeOf(clocksvc::StepClock(change.stepMicroseconds, change.server));
        case Change::Kind::None:
            break;
    }
    return change.whyNone;
}

SyncResult Sync(const std::vector<sources::Measurement>& measurements, const Policy& policy) {
    SyncResult result;
    rtl::ClockSource& clocks = rtl::CurrentClockSource();
    const std::int64_t plannedMonotonic = clocks.MonotonicNs();
    result.plan = PlanSync(measurements, policy);
    result.outcome = Apply(result.plan.change);
    result.clockAfterUnixNs = clocks.RealTimeNs();
    // Where the clock should stand now had the change taken: the time planned for, moved on
    // by what has passed since.
    const std::int64_t since = clocks.MonotonicNs() - plannedMonotonic;
    const std::int64_t wanted =
        result.plan.plannedAtNs + (result.plan.change.kind == Change::Kind::None ? 0 : result.plan.stepNs) + since;
    result.residualNs = result.clockAfterUnixNs - wanted;
    return result;
}

}  // namespace clocksync
