#pragma once
// Stand-ins for the tick counter, the zone and the clock, so that queries can be checked
// to the millisecond and no test ever touches the real clock.

#include <cstdint>
#include <functional>
#include <vector>

#include "clocksvc/LocalUtcOffset.h"
#include "clocksvc/SetLocalClock.h"
#include "platform/rtl/Ticks.h"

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

// A zone with a fixed state and record that counts its queries.
class FakeZone : public clocksvc::ZoneSource {
public:
    FakeZone(std::uint32_t state, std::int32_t bias) : state_(state) { record_.Bias = bias; }
    std::uint32_t Query(clocksvc::TimeZoneRecord& record) override {
        ++queries;
        record = record_;
        return state_;
    }
    int queries = 0;

private:
    std::uint32_t state_;
    clocksvc::TimeZoneRecord record_;
};

// Eight hours east of Greenwich (+1/3 day), and UTC.
inline FakeZone EastEight() { return FakeZone(clocksvc::TIME_ZONE_ID_UNKNOWN, -480); }
inline FakeZone Utc() { return FakeZone(clocksvc::TIME_ZONE_ID_UNKNOWN, 0); }
// A zone whose query fails: any use of the offset raises.
inline FakeZone Failing() { return FakeZone(clocksvc::TIME_ZONE_ID_INVALID, 0); }

// A clock back end that records what it is asked to set and never touches the real clock.
// By default a system without privileges (no token steps); given the NT platform
// identifier it grants every token step, as a system where the right can be had, unless
// enableAllowed is cleared (a user who lacks the right).
class RecordingClock : public clocksvc::ClockPlatform {
public:
    explicit RecordingClock(bool accept, std::int32_t platformId = 1) : setAccepted(accept), platformId_(platformId) {}
    std::int32_t PlatformId() override { return platformId_; }
    std::int32_t MajorVersion() override { return platformId_ == clocksvc::VER_PLATFORM_WIN32_NT ? 6 : 0; }
    bool OpenProcessToken() override { return TokenStep(); }
    bool LookupSystemTimePrivilege() override { return TokenStep(); }
    bool EnableSystemTimePrivilege() override { return TokenStep() && enableAllowed; }
    bool SetLocalTime(const clocksvc::SystemTime& time) override {
        set.push_back(time);
        return setAccepted;
    }
    void BroadcastTimeChange() override { ++broadcasts; }
    void RestorePrivilege() override { ++otherCalls; }
    void CloseToken() override { ++otherCalls; }

    bool setAccepted;
    bool enableAllowed = true;
    std::vector<clocksvc::SystemTime> set;
    int broadcasts = 0;
    int otherCalls = 0;

private:
    bool TokenStep() {
        ++otherCalls;
        return platformId_ == clocksvc::VER_PLATFORM_WIN32_NT;
    }

    std::int32_t platformId_;
};

}  // namespace fakes
