#pragma once
// The Windows back end of the clock setter: the clock is set from local calendar fields
// (SetLocalTime) with SeSystemtimePrivilege enabled in the process token for the call
// alone, and the time change is broadcast where the system needs it. The steps run over a
// ClockPlatform, so that a test can run them with the real token calls and a fake clock
// call, or entirely over a fake.

// Ours first: windows.h defines the same constant names as macros.
#include "core/system/clock/SetLocalClock.h"

#include <windows.h>

#include <cstdint>

namespace clocksvc {

// Local calendar fields handed to the clock call (SYSTEMTIME); all eight are filled.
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
// SetLocalClockWith turns that into Refused.
SystemTime SystemTimeFromDateTime(rtl::TDateTime value);

// dwPlatformId of the NT family.
constexpr std::int32_t kPlatformWin32Nt = 2;

// The operating system under the setter, one method per step. The token and the privilege
// are opaque to the algorithm; each platform keeps its own state between OpenProcessToken
// and CloseToken.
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

// The token steps over the given platform, and how they ended: on the NT family the right
// is enabled, the clock is set (and set once more), the change broadcast on systems before
// Windows 2000, the right put back and the token closed on every path; on other systems
// the clock is set and the change broadcast. Raises nothing.
ClockOutcome SetLocalClockWith(ClockPlatform& platform, rtl::TDateTime value);
// The same, as a Boolean: true exactly when the clock was set.
bool SetLocalClockOn(ClockPlatform& platform, rtl::TDateTime value);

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

// What GetVersionExW said when the program started; both 0 when it failed.
struct WindowsVersion {
    std::int32_t platformId = 0;
    std::int32_t majorVersion = 0;
};
const WindowsVersion& VersionAtStart();

// The real token steps, SetLocalTime and the broadcast.
ClockPlatform& SystemClockPlatform();

class WindowsClockPlatform : public ClockPlatform {
public:
    WindowsClockPlatform() = default;
    ~WindowsClockPlatform() override;
    WindowsClockPlatform(const WindowsClockPlatform&) = delete;
    WindowsClockPlatform& operator=(const WindowsClockPlatform&) = delete;

    // From VersionAtStart().
    std::int32_t PlatformId() override;
    std::int32_t MajorVersion() override;
    // TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY on this process's own token.
    bool OpenProcessToken() override;
    bool LookupSystemTimePrivilege() override;
    // One entry, SE_PRIVILEGE_ENABLED; the earlier state is kept for RestorePrivilege.
    bool EnableSystemTimePrivilege() override;
    bool SetLocalTime(const SystemTime& time) override;
    // SendMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0).
    void BroadcastTimeChange() override;
    void RestorePrivilege() override;
    void CloseToken() override;

protected:
    // For tests: the token and the two privilege records as the calls left them.
    HANDLE Token() const { return token_; }
    const TOKEN_PRIVILEGES& Requested() const { return privileges_; }
    const TOKEN_PRIVILEGES& Previous() const { return previous_; }

private:
    HANDLE token_ = nullptr;
    LUID luid_{};
    TOKEN_PRIVILEGES privileges_{};
    TOKEN_PRIVILEGES previous_{};
};

}  // namespace clocksvc
