#pragma once
// The sync layer: which measurements to trust, how far the clock may move, and the one
// place where that change is carried out (SetLocalClock / StepClock). The front ends
// measure through the time-source layer, hand the measurements here and report the result;
// the time client's own SyncTime comes through here too.
//
// The rules, the same for every front end and protocol:
// - a count of 0 is no time;
// - with several servers (Selection.h, Votes.h): each server counts once, however many of
//   the names given reach the same address and port; each answer is an interval
//   (sources::OffsetOf); the one region shared by a majority of the servers asked decides,
//   those whose intervals hold it agree, the others are falsetickers, and the step is the
//   agreeing servers' combined offset within that region; equal groups that do not agree
//   set nothing;
// - authenticated answers (NTS) decide when NTS servers were asked: the majority is counted
//   among them, an unauthenticated answer agrees only where its interval meets their region,
//   and without an authenticated answer nothing is set; Policy::requireAuth leaves every
//   unauthenticated answer out, with one server too;
// - a step larger than the bound (1000 s unless told otherwise) is refused, and so is one
//   beyond the drift limit where this program set the clock earlier in the same boot
//   (StepHistory.h); a clock that reads a time before the build day is known to be wrong,
//   and neither holds for it (unless the front end asks its user first);
// - a step the user confirmed is taken only while the server still asks much the same of the
//   clock (ConfirmedPolicy);
// - the clock is never set to a time before the program's own build day.
//
// The clock setter itself (core/system/clock) stays behind this header: a front end that
// includes it learns the sync layer's words for what happened, never the setter's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Seam.h"
#include "core/measure/Measurement.h"

namespace clocksync {

// How a sync ended, as the front ends report it: the clock setter's outcomes, and the
// reasons of this layer for leaving the clock alone.
enum class Outcome {
    NotAttempted,                // nothing was asked of the clock: the server sent no time (a count of 0)
    Set,                         // the clock took the new time
    NoRight,                     // the right to change the time could not be had: not granted, refused
                                 // by the administrator, or no system bus or time service to ask
    AutomaticSyncOn,             // the time service refuses while automatic time synchronisation is on
    Refused,                     // the system refused the new time for another reason
    ServiceDidNotAnswer,         // the time service gave no answer within its bound
    ServiceAnswerNotUnderstood,  // the time service answered with something other than success or an error
    BeyondBound,                 // the step is larger than the bound (Policy::maxStepSeconds), or
                                 // not the step the user confirmed (Policy::confirmedStepNs), or more
                                 // than the drift limit (Policy::driftLimit; Plan::beyondDrift)
    BeforeBuildDay,              // the new time would lie before the program's build day
    NoMajority,                  // no majority of the servers asked agree on the time, or they split into equal groups
    NoAnswer,                    // no server answered at all
    NotAuthenticated,            // no authenticated answer where one is needed (NTS servers asked, or requireAuth)
};

// The largest step the clock takes unless told otherwise, in seconds (ntpd's panic
// threshold).
constexpr std::int64_t kDefaultMaxStepSeconds = 1000;

// How far the clock may have drifted since this program set it earlier in the same boot
// (StepHistory.h makes it from the state file): a server that is wrong, or lies, would
// otherwise move the clock by up to the bound on every run.
struct DriftLimit {
    std::int64_t sinceSetNs = 0;  // the boot's time since that set
    std::int64_t maxStepNs = 0;   // the largest step allowed now, either way
};

struct Policy {
    std::int64_t maxStepSeconds = kDefaultMaxStepSeconds;  // 0: no bound
    // No new time before this (seconds since 1970 UTC), whatever the bound: the build day.
    std::int64_t notBeforeUnixSeconds;
    // A step the user saw and agreed to (ConfirmedPolicy): the step taken must lie within
    // confirmedToleranceNs of it and on the same side of 0. None: any step within the bound.
    std::optional<std::int64_t> confirmedStepNs;
    std::int64_t confirmedToleranceNs = 0;
    // Only authenticated (NTS) answers count: every other answer is left out, and without
    // an authenticated one the clock is not set.
    bool requireAuth = false;
    // None: no earlier set of the clock in this boot is known.
    std::optional<DriftLimit> driftLimit;
    // The bounds (maxStepSeconds, the drift limit) hold even for a clock that reads a time
    // before the build day: for a front end that puts a large step to its user (the window).
    bool boundsHoldForWrongClock = false;
    Policy();
};

// How far the step of the query after a confirmation may lie from the step the user saw:
// the time that passes while a box is open moves a sound server's answer by far less.
constexpr std::int64_t kConfirmedStepToleranceSeconds = 60;

// The policy for asking again after the user agreed to a step of seenStepNs (the new time
// minus the clock's, as the refused plan had it) beyond policy's bound: the bound widened to
// that step and the tolerance, and the step taken held to within kConfirmedStepToleranceSeconds
// of the one seen, with the same sign. A server that answers differently the second time
// (the other way round, or much further off) is refused as beyond the bound. The build day
// still holds.
Policy ConfirmedPolicy(const Policy& policy, std::int64_t seenStepNs);

// Where a sync that is given no policy of its own takes one (TIdTime::SyncTime, the
// window): the defaults above, unless a test installs another.
class PolicySource {
public:
    virtual ~PolicySource() = default;
    virtual Policy Current() = 0;
};
rtl::Seam<PolicySource>& PolicySeam();
Policy CurrentPolicy();

// Installs a fixed policy for the lifetime of this object.
class ScopedPolicy : public PolicySource {
public:
    explicit ScopedPolicy(Policy policy) : policy_(policy), override_(PolicySeam(), *this) {}
    Policy Current() override { return policy_; }

private:
    Policy policy_;
    rtl::ScopedOverride<PolicySource> override_;
};

// The new time of a Time Protocol server, in both forms a clock back end may need: local
// calendar fields for systems that set the clock from them (Windows), the UTC instant for
// those that take an instant (Linux).
struct Target {
    rtl::TDateTime local = 0.0;
    std::int64_t utcMicroseconds = 0;  // since 1970-01-01 00:00 UTC
    std::string server;                // where the time came from, for the system's log
};

// The change a measurement asks of the clock.
struct Change {
    enum class Kind {
        None,    // nothing to change; whyNone says why
        SetTo,   // set the clock to target (the middle of one Time Protocol server's second)
        StepBy,  // move the clock by stepMicroseconds from where it stands (SNTP; several servers)
    };
    Kind kind = Kind::None;
    Target target;
    std::int64_t stepMicroseconds = 0;
    std::string server;  // where the time came from, for the system's log
    Outcome whyNone = Outcome::NotAttempted;
};

// Vote::sameAs of a vote that counts itself.
constexpr std::size_t kCountsItself = static_cast<std::size_t>(-1);

// One server's part in a sync.
struct Vote {
    std::string host;
    std::uint16_t port = 0;
    std::string peer;            // the address and port that answered, as resolved (Measurement::peer)
    bool asksNts = false;        // asked with NTS
    bool authenticated = false;  // its answer was authenticated (NTS)
    bool answered = false;       // gave a usable time (a failure or a count of 0 is no answer)
    bool agrees = false;         // a truechimer; an answered server that does not agree is left out
    // The same server as votes[sameAs], which counts for both; kCountsItself otherwise.
    std::size_t sameAs = kCountsItself;
    // Answered, but left out unjudged: authenticated answers decide and this one is not
    // authenticated (requireAuth, or no authenticated answer to agree with).
    bool unauthenticated = false;
    std::int64_t offsetNs = 0;  // its clock minus ours
    std::int64_t errorNs = 0;   // the true offset lies within offsetNs plus or minus this, when planned

    bool Counted() const { return sameAs == kCountsItself; }
    // Answered, counted and not agreeing: a falseticker.
    bool Falseticker() const { return answered && Counted() && !agrees && !unauthenticated; }
};

// What a sync would do: the change, how far it would move the clock, and every server's
// vote. A refused plan's change is None with the reason in whyNone.
struct Plan {
    Change change;
    std::int64_t stepNs = 0;       // the new time minus the clock's time when planned
    std::int64_t plannedAtNs = 0;  // the real-time clock when planned, ns since 1970
    std::vector<Vote> votes;       // in the order of the measurements
    std::size_t agreeing = 0;      // truechimers
    std::size_t servers = 0;       // distinct servers among the votes: each counts once
    // Several servers: whose majority decides, the authenticated servers' (NTS servers were
    // asked, or requireAuth) or every server's, and how many servers it is counted over.
    bool authenticatedDecide = false;
    std::size_t deciding = 0;
    // NoMajority: the most deciding servers that share a point, and how many separate
    // regions that many share (2 or more: they split into equal groups).
    std::size_t groupSize = 0;
    std::size_t groups = 0;
    // The drift limit that refused the step (whyNone BeyondBound); none otherwise.
    std::optional<DriftLimit> beyondDrift;
};

// A count of a Time Protocol server read in the era nearest nowUnixNs: the clock set to the
// middle of the second the count names, the count plus the delay's whole seconds after
// baseDate's whole days plus half a second (the server cuts its time to the whole second, so
// it lay somewhere in that second: its middle is off by half a second at most, by none on
// average, as with several servers), as the UTC instant and as local time in zoneOffset
// (days; the reading's own, so that the zone is asked once per query), or in the zone's
// offset now when none is given. None (NotAttempted) for a count of 0, which stands for "no
// time", without asking the zone; None (Refused) for an instant beyond any calendar the clock
// could take. Raises EIdFailedToRetreiveTimeZoneInfo when the zone cannot be read.
Change ChangeFromCount(std::uint32_t count, std::uint32_t roundTripDelayMs, rtl::TDateTime baseDate,
                       const std::string& server, std::int64_t nowUnixNs,
                       std::optional<double> zoneOffset = std::nullopt);
// An SNTP answer: a step by the measured offset, to the microsecond, never cut to seconds.
Change ChangeFromSntp(const sources::NtpAnswer& answer);

// One measurement's interval; false when it holds no usable time.
bool SampleOf(const sources::Measurement& measurement, std::int64_t& offsetNs, std::int64_t& errorNs);

// The plan for the measurements of the servers asked (one or more), under the policy, with
// the real-time clock read now. One answer alone changes the clock as its protocol asks (the
// Time Protocol's instant, SNTP's step); several are selected and combined into a step.
// Raises EIdFailedToRetreiveTimeZoneInfo when one Time Protocol server's instant needs the
// zone and it cannot be read.
Plan PlanSync(const std::vector<sources::Measurement>& measurements, const Policy& policy);

// Carries the change out through the clock back end and says how that went; a change of
// kind None asks nothing of the clock and ends as whyNone. Raises nothing.
Outcome Apply(const Change& change);

struct SyncResult {
    Outcome outcome = Outcome::NotAttempted;
    Plan plan;
    // The real-time clock read right after the attempt (ns since 1970), and how far it then
    // stands from the time asked for: near 0 when the change took.
    std::int64_t clockAfterUnixNs = 0;
    std::int64_t residualNs = 0;
};

// PlanSync, Apply, and the clock read after.
SyncResult Sync(const std::vector<sources::Measurement>& measurements, const Policy& policy);

}  // namespace clocksync
