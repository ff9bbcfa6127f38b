// The clock back end on Windows: the process token's SeSystemtimePrivilege, enabled for
// the call and put back, SetLocalTime, and the WM_TIMECHANGE broadcast on old systems.
// Ours first: windows.h defines the same constant names as macros.
#include "clock/SetLocalClock.h"

#include <windows.h>

namespace clocksvc {
namespace {

class WindowsClockPlatform final : public ClockPlatform {
public:
    WindowsClockPlatform() {
        // Read once; both stay 0 if the query fails.
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        if (GetVersionExW(&info)) {
            platformId_ = static_cast<std::int32_t>(info.dwPlatformId);
            majorVersion_ = static_cast<std::int32_t>(info.dwMajorVersion);
        }
    }

    std::int32_t PlatformId() override { return platformId_; }
    std::int32_t MajorVersion() override { return majorVersion_; }

    bool OpenProcessToken() override {
        const DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;  // 0x28
        return ::OpenProcessToken(GetCurrentProcess(), access, &token_) != FALSE;
    }

    bool LookupSystemTimePrivilege() override {
        return LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &luid_) != FALSE;
    }

    bool EnableSystemTimePrivilege() override {
        privileges_ = {};
        privileges_.PrivilegeCount = 1;
        privileges_.Privileges[0].Luid = luid_;
        privileges_.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        previous_ = {};
        DWORD length = 0;  // written by the call, never read
        return AdjustTokenPrivileges(token_, FALSE, &privileges_, sizeof(TOKEN_PRIVILEGES), &previous_,
                                     &length) != FALSE;
    }

    bool SetLocalTime(const SystemTime& time) override {
        SYSTEMTIME st{};
        st.wYear = time.wYear;
        st.wMonth = time.wMonth;
        st.wDayOfWeek = time.wDayOfWeek;
        st.wDay = time.wDay;
        st.wHour = time.wHour;
        st.wMinute = time.wMinute;
        st.wSecond = time.wSecond;
        st.wMilliseconds = time.wMilliseconds;
        return ::SetLocalTime(&st) != FALSE;
    }

    void BroadcastTimeChange() override { SendMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0); }

    void RestorePrivilege() override {
        DWORD length = 0;
        AdjustTokenPrivileges(token_, FALSE, &previous_, sizeof(TOKEN_PRIVILEGES), &privileges_, &length);
    }

    void CloseToken() override {
        if (token_ != nullptr) CloseHandle(token_);
        token_ = nullptr;
    }

private:
    std::int32_t platformId_ = 0;
    std::int32_t majorVersion_ = 0;
    HANDLE token_ = nullptr;
    LUID luid_{};
    TOKEN_PRIVILEGES privileges_{};
    TOKEN_PRIVILEGES previous_{};
};

}  // namespace

ClockPlatform& SystemClockPlatform() {
    static WindowsClockPlatform platform;
    return platform;
}

}  // namespace clocksvc
