#pragma once
// Stand-ins for the tick counter, the zone and the clock, so that queries can be checked
// to the millisecond and no test ever touches the real clock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/system/zone/LocalUtcOffset.h"
#include "core/system/clock/SetLocalClock.h"
#include "core/base/rtl/Clocks.h"
#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Ticks.h"

namespace fakes {

// Gives the listed readings in turn (the last one repeats), and can run a hook before
// a given reading, for example to wait for the server.
class ScriptedTicks : public rtl::TickSource {
public:
    explicit ScriptedTicks(std::vector<std::uint32_t> readings) : readings_(std::move(readings)) {}
    std::uint32_t Now() override {
        if (beforeReading && calls_ == hookAt) beforeReading();
        const std::size_t i = calls_ < readings_.size() ? calls_ : readings_.size() - 1;
        ++calls_;
        return readings_[i];
    }
    std::size_t Calls() const { return calls_; }

    std::size_t hookAt = 0;
    std::function<void()> beforeReading;

private:
    std::vector<std::uint32_t> readings_;
    std::size_t calls_ = 0;
};

// A query reads the counter twice; this gives each query the same read duration.
class SteppingTicks : public rtl::TickSource {
public:
    SteppingTicks(std::uint32_t start, std::uint32_t readDuration) : next_(start), duration_(readDuration) {}
    std::uint32_t Now() override {
        const std::uint32_t now = next_;
        next_ += (calls_++ % 2 == 0) ? duration_ : 1;
        return now;
    }

private:
    std::uint32_t next_;
    std::uint32_t duration_;
    std::uint32_t calls_ = 0;
};

// A zone whose state and record the test sets (and may change between queries), and
// which counts its queries.
class FakeZone : public clocksvc::ZoneSource {
public:
    FakeZone() = default;
    FakeZone(clocksvc::ZoneState zoneState, std::int32_t bias) : state(zoneState) { record.Bias = bias; }
    clocksvc::ZoneState Query(clocksvc::TimeZoneRecord& out) override {
        ++queries;
        out = record;
        return state;
    }
    clocksvc::ZoneState state = clocksvc::ZoneState::Unknown;
    clocksvc::TimeZoneRecord record;
    int queries = 0;
};

// Our side's clocks for an SNTP or NTS exchange: the real-time clock stands still at
// realTimeNs, and each reading of the monotonic clock is stepNs after the one before, so a
// query's readings (the kiss-o'-death check, the send, the answer) space its exchange
// exactly. Read from the query's thread while the test looks on.
class SteppingClocks : public rtl::ClockSource {
public:
    SteppingClocks(std::int64_t realTimeNs, std::int64_t stepNs) : realNs(realTimeNs), stepNs_(stepNs) {}
    std::int64_t RealTimeNs() override { return realNs; }
    std::int64_t MonotonicNs() override { return monotonic += stepNs_; }
    bool SharesSystemStamps() const override { return false; }
    std::atomic<std::int64_t> monotonic{0};
    std::atomic<std::int64_t> realNs;  // a test may move it, from any thread

private:
    std::int64_t stepNs_;
};

// Eight hours east of Greenwich (+1/3 day), and UTC.
inline FakeZone EastEight() { return FakeZone(clocksvc::ZoneState::Unknown, -480); }
inline FakeZone Utc() { return FakeZone(clocksvc::ZoneState::Unknown, 0); }
// A zone whose query fails: any use of the offset raises.
inline FakeZone Failing() { return FakeZone(clocksvc::ZoneState::Invalid, 0); }

// A clock back end that records what it is asked to set and never touches the real clock:
// each target, its local time as calendar fields, and each step. It grants the right and
// takes the time unless told otherwise.
class RecordingClock : public clocksvc::ClockBackEnd {
public:
    explicit RecordingClock(bool accept) : setAccepted(accept) {}
    clocksvc::ClockOutcome SetClock(const clocksvc::ClockTarget& target) override {
        if (!enableAllowed) return clocksvc::ClockOutcome::NoRight;
        targets.push_back(target);
        set.push_back(rtl::DecodeDateTime(target.local));
        return setAccepted ? clocksvc::ClockOutcome::Set : clocksvc::ClockOutcome::Refused;
    }
    clocksvc::ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) override {
        if (!enableAllowed) return clocksvc::ClockOutcome::NoRight;
        steps.push_back(deltaMicroseconds);
        stepServers.push_back(server);
        return setAccepted ? clocksvc::ClockOutcome::Set : clocksvc::ClockOutcome::Refused;
    }
    // Nothing asked of the clock at all.
    bool Untouched() const { return targets.empty() && steps.empty(); }

    bool setAccepted;
    bool enableAllowed = true;  // false: a user who lacks the right
    std::vector<clocksvc::ClockTarget> targets;
    std::vector<rtl::DateTimeFields> set;  // the local time of each target
    std::vector<std::int64_t> steps;
    std::vector<std::string> stepServers;
};

}  // namespace fakes
