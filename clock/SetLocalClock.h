#pragma once
// SetLocalClock: sets the system clock to a local date-time, with the right to change the
// time enabled for the call alone. True exactly when the first clock call accepted the time.

#include <cstdint>

#include "platform/rtl/DateTime.h"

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

// This system's real back end.
ClockPlatform& SystemClockPlatform();

// Installs a platform for the lifetime of this object.
class ScopedClockPlatform {
public:
    explicit ScopedClockPlatform(ClockPlatform& platform);
    ~ScopedClockPlatform();
    ScopedClockPlatform(const ScopedClockPlatform&) = delete;
    ScopedClockPlatform& operator=(const ScopedClockPlatform&) = delete;

private:
    ClockPlatform* previous_;
};

// How the most recent SetLocalClock call in this process ended, so that a caller whose
// sync returned false can tell the user why.
enum class ClockOutcome {
    NotAttempted,  // no call since the last reset
    Set,           // the clock accepted the new time
    NoPrivilege,   // the right to change the time could not be had
    Refused,       // the system refused the new time
};
ClockOutcome LastClockOutcome();
void ResetClockOutcome();

// Runs the decision sequence over the given platform. Raises nothing.
bool SetLocalClockOn(ClockPlatform& platform, rtl::TDateTime value);

// Over the installed platform (the system's by default).
bool SetLocalClock(rtl::TDateTime value);

}  // namespace clocksvc
