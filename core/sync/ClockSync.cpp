#include "core/sync/ClockSync.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "core/sync/Selection.h"
#include "core/base/rtl/Clocks.h"
#include "core/measure/Offset.h"
#include "core/protocols/rfc868/IdTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

#include <SarnovikVersion.h>

namespace clocksync {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// A bound in seconds as nanoseconds, held at the ends of the range rather than overflowing.
std::int64_t BoundNs(std::int64_t seconds) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / kNsPerSecond;
    if (seconds > kMost) return std::numeric_limits<std::int64_t>::max();
    if (seconds < -kMost) return std::numeric_limits<std::int64_t>::min();
    return seconds * kNsPerSecond;
}

std::string ServerText(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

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
                       const std::string& server, std::int64_t nowUnixNs) {
    Change change;
    change.server = server;
    // 0 stands for "no time": the clock is left alone and the zone is not asked.
    if (count == 0) return change;
    const std::int64_t nowUs = nowUnixNs / 1000;
    const std::optional<std::int64_t> utc =
        timeclient::CountToUnixMicrosecondsNear(count, roundTripDelayMs, baseDate, nowUs);
    if (!utc) {
        change.whyNone = Outcome::Refused;  // beyond any calendar the clock could take
        return change;
    }
    // The local time of the same instant: the count's own conversion, moved by whole eras.
    const std::int64_t era = timeclient::CountEraNear(count, roundTripDelayMs, baseDate, nowUs);
    change.target.local = timeclient::CountToLocalDateTime(count, roundTripDelayMs, baseDate) +
                          static_cast<double>(era) * 4294967296.0 / 86400.0;
    change.kind = Change::Kind::SetTo;
    change.target.utcMicroseconds = *utc;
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
    std::vector<Sample> samples;
    std::vector<std::size_t> sampled;  // the vote each sample belongs to
    for (const sources::Measurement& m : measurements) {
        Vote vote;
        vote.host = m.host;
        vote.port = m.port;
        vote.answered = SampleOf(m, vote.offsetNs, vote.errorNs);
        if (vote.answered) {
            samples.push_back({vote.offsetNs, vote.errorNs});
            sampled.push_back(plan.votes.size());
        }
        plan.votes.push_back(vote);
    }

    if (measurements.size() == 1) {
        // One server: its answer as its protocol asks, the Time Protocol's instant to set or
        // SNTP's step.
        const sources::Measurement& m = measurements.front();
        if (m.ntp) {
            plan.change = ChangeFromSntp(m.ntp->result);
            plan.stepNs = m.ntp->result.StepMicroseconds() * 1000;
        } else if (m.answer) {
            plan.change = ChangeFromCount(m.answer->count, m.answer->roundTripDelayMs, m.answer->baseDate,
                                          ServerText(m.answer->host, m.answer->port), plan.plannedAtNs);
            if (plan.change.kind == Change::Kind::SetTo) {
                plan.stepNs = plan.change.target.utcMicroseconds * 1000 - plan.plannedAtNs;
            }
        } else {
            plan.change.whyNone = Outcome::NoAnswer;
            plan.change.server = ServerText(m.host, m.port);
        }
        plan.agreeing = plan.votes.front().answered ? 1 : 0;
        plan.votes.front().agrees = plan.votes.front().answered;
    } else {
        const Selection selection = Select(samples);
        for (const std::size_t i : selection.truechimers) plan.votes[sampled[i]].agrees = true;
        plan.agreeing = selection.truechimers.size();
        std::string servers;
        for (const Vote& v : plan.votes) {
            if (!v.agrees) continue;
            if (!servers.empty()) servers += ", ";
            servers += ServerText(v.host, v.port);
        }
        plan.change.server = servers;
        if (samples.empty()) {
            plan.change.whyNone = Outcome::NoAnswer;
        } else if (!selection.found || 2 * plan.agreeing <= measurements.size()) {
            // A majority of the servers asked, not only of those that answered.
            plan.change.whyNone = Outcome::NoMajority;
        } else {
            plan.change.kind = Change::Kind::StepBy;
            plan.change.stepMicroseconds = (selection.offsetNs + (selection.offsetNs < 0 ? -500 : 500)) / 1000;
            plan.stepNs = plan.change.stepMicroseconds * 1000;
        }
    }

    if (plan.change.kind == Change::Kind::None) return plan;
    // The bounds: never before the build day; a step within the drift limit and of at most
    // maxStepSeconds, unless the clock itself reads a time before the build day: then it is
    // known to be wrong (a machine that booted with a dead clock battery), and only a large
    // step can put it right.
    const std::int64_t buildDayNs = BoundNs(policy.notBeforeUnixSeconds);
    const bool clockKnownWrong = plan.plannedAtNs < buildDayNs;
    const std::int64_t newTimeNs = plan.plannedAtNs + plan.stepNs;
    const std::int64_t stepSizeNs = std::llabs(plan.stepNs);
    const bool beyondDrift = policy.driftLimit && stepSizeNs > policy.driftLimit->maxStepNs;
    const bool beyondBound = policy.maxStepSeconds > 0 && stepSizeNs > BoundNs(policy.maxStepSeconds);
    if (newTimeNs < buildDayNs) {
        plan.change.kind = Change::Kind::None;
        plan.change.whyNone = Outcome::BeforeBuildDay;
    } else if (!clockKnownWrong && (beyondDrift || beyondBound)) {
        plan.change.kind = Change::Kind::None;
        plan.change.whyNone = Outcome::BeyondBound;
        if (beyondDrift) plan.beyondDrift = policy.driftLimit;
    }
    return plan;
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
