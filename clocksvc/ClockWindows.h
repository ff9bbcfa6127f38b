#pragma once
// The Windows back end of SetLocalClock: the process token's SeSystemtimePrivilege,
// SetLocalTime and the WM_TIMECHANGE broadcast. Open to tests so that a test can run the
// real token steps while replacing the clock call and the broadcast with fakes.

// Ours first: windows.h defines the same constant names as macros.
#include "clocksvc/SetLocalClock.h"

#include <windows.h>

namespace clocksvc {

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
