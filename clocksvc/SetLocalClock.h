#pragma once
// SetLocalClock: sets the system clock to a new time and tells how that went. On Windows the
// right to change the time is enabled in the token for the call alone and the clock is set
// from local calendar fields; on Linux the back end takes the UTC instant (clock_linux.cpp).

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Seam.h"

namespace clocksvc {

// Local calendar fields handed to the clock call; all eight are filled.
struct SystemTime {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;  // 0 = Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

// The calendar record of a local TDateTime, from one count of milliseconds rounded to
// the nearest, so that the date and the time always agree. Raises rtl::EConvertError
// "Invalid argument to date encode" outside the years 1 to 9999 (and for NaN);
// SetLocalClock turns that into false.
SystemTime SystemTimeFromDateTime(rtl::TDateTime value);

constexpr std::int32_t VER_PLATFORM_WIN32_NT = 2;

// The operating system under SetLocalClock, one method per step. The token and the
// privilege are opaque to the algorithm; each back end keeps its own state between
// OpenProcessToken and CloseToken.
class ClockPlatform {
public:
    virtual ~ClockPlatform() = default;
    // Read once at start; both 0 when the version query failed.
    virtual std::int32_t PlatformId() = 0;
    virtual std::int32_t MajorVersion() = 0;
    virtual bool OpenProcessToken() = 0;
    virtual bool LookupSystemTimePrivilege() = 0;
    // Enables the right and remembers its earlier state.
    virtual bool EnableSystemTimePrivilege() = 0;
    virtual bool SetLocalTime(const SystemTime& time) = 0;
    virtual void BroadcastTimeChange() = 0;
    // Puts the right back into the state remembered by EnableSystemTimePrivilege.
    virtual void RestorePrivilege() = 0;
    virtual void CloseToken() = 0;
};

// How a call to set the clock ended.
enum class ClockOutcome {
    NotAttempted,     // nothing was asked of the clock (the server sent no time)
    Set,              // the clock took the new time
    NoRight,          // the right to change the time could not be had: not granted, refused
                      // by the administrator, or no system bus or time service to ask
    AutomaticSyncOn,  // the time service refuses while automatic time synchronisation is on
    Refused,          // the system refused the new time for another reason
};

// The new time, in both forms a back end may need: local calendar fields for systems that
// set the clock from them (Windows), the UTC instant for those that take an instant (Linux).
struct ClockTarget {
    rtl::TDateTime local = 0.0;
    std::int64_t utcMicroseconds = 0;  // since 1970-01-01 00:00 UTC
    std::string server;                // where the time came from, for the system's log
};

// The steps above over the given platform, and how they ended. Raises nothing.
ClockOutcome SetLocalClockWith(ClockPlatform& platform, rtl::TDateTime value);
// The same, as a Boolean: true exactly when the clock was set.
bool SetLocalClockOn(ClockPlatform& platform, rtl::TDateTime value);

// What sets the clock: the system's own back end, or a fake in tests.
class ClockBackEnd {
public:
    virtual ~ClockBackEnd() = default;
    // Sets the clock to the target.
    virtual ClockOutcome SetClock(const ClockTarget& target) = 0;
    // Moves the clock by deltaMicroseconds (positive: forward) from where it stands.
    virtual ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) = 0;
};

// This system's back end.
ClockBackEnd& SystemClockBackEnd();

// A back end that runs the token steps over a ClockPlatform with the target's local value;
// a step reads the local time, adds the delta and sets that.
class PlatformClockBackEnd : public ClockBackEnd {
public:
    explicit PlatformClockBackEnd(ClockPlatform& platform) : platform_(platform) {}
    ClockOutcome SetClock(const ClockTarget& target) override;
    ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) override;

private:
    ClockPlatform& platform_;
};

// The seam SetLocalClock and StepClock go through.
rtl::Seam<ClockBackEnd>& ClockBackEndSeam();

// Installs a back end for the lifetime of this object.
class ScopedClockBackEnd : public rtl::ScopedOverride<ClockBackEnd> {
public:
    explicit ScopedClockBackEnd(ClockBackEnd& backEnd) : ScopedOverride(ClockBackEndSeam(), backEnd) {}
};

// Installs the token steps over a platform as the clock back end for the lifetime of this
// object (tests that look at the calendar fields handed over).
class ScopedClockPlatform {
public:
    explicit ScopedClockPlatform(ClockPlatform& platform)
        : backEnd_(platform), override_(ClockBackEndSeam(), backEnd_) {}

private:
    PlatformClockBackEnd backEnd_;  // declared first: outlives the override that points at it
    rtl::ScopedOverride<ClockBackEnd> override_;
};

// Sets the clock through the installed back end (the system's by default). Raises nothing.
ClockOutcome SetLocalClock(const ClockTarget& target);
// Steps the clock through the installed back end. Raises nothing.
ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server);

}  // namespace clocksvc
