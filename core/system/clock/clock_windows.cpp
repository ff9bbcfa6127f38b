// The clock back end on Windows: the process token's SeSystemtimePrivilege, enabled for
// the call and put back, SetLocalTime, and the WM_TIMECHANGE broadcast on old systems.
// Ours first: windows.h defines the same constant names as macros.
#include "core/system/clock/SetLocalClock.h"
#include "core/system/clock/ClockWindows.h"

namespace clocksvc {
namespace {

WindowsVersion QueryVersion() {
    WindowsVersion version;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExW(&info)) {
        version.platformId = static_cast<std::int32_t>(info.dwPlatformId);
        version.majorVersion = static_cast<std::int32_t>(info.dwMajorVersion);
    }
    return version;
}

// Read while the program starts, before main, and never again.
const WindowsVersion g_versionAtStart = QueryVersion();

// One entry: count, identifier, attributes. The system reads and writes exactly this.
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

}  // namespace

const WindowsVersion& VersionAtStart() { return g_versionAtStart; }

WindowsClockPlatform::~WindowsClockPlatform() { CloseToken(); }

std::int32_t WindowsClockPlatform::PlatformId() { return g_versionAtStart.platformId; }

std::int32_t WindowsClockPlatform::MajorVersion() { return g_versionAtStart.majorVersion; }

bool WindowsClockPlatform::OpenProcessToken() {
    const DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;  // 0x28
    HANDLE token = nullptr;
    if (!::OpenProcessToken(GetCurrentProcess(), access, &token)) return false;
    token_ = token;
    return true;
}

bool WindowsClockPlatform::LookupSystemTimePrivilege() {
    return LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &luid_) != FALSE;
}

bool WindowsClockPlatform::EnableSystemTimePrivilege() {
    privileges_ = {};
    privileges_.PrivilegeCount = 1;
    privileges_.Privileges[0].Luid = luid_;
    privileges_.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    previous_ = {};
    DWORD length = 0;  // written by the call, never read
    // Only the call's own result counts; ERROR_NOT_ALL_ASSIGNED is not looked at.
    return AdjustTokenPrivileges(token_, FALSE, &privileges_, sizeof(TOKEN_PRIVILEGES), &previous_, &length) != FALSE;
}

bool WindowsClockPlatform::SetLocalTime(const SystemTime& time) {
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

void WindowsClockPlatform::BroadcastTimeChange() { SendMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0); }

void WindowsClockPlatform::RestorePrivilege() {
    DWORD length = 0;
    // The earlier state goes back in; the record of what it replaces is overwritten.
    AdjustTokenPrivileges(token_, FALSE, &previous_, sizeof(TOKEN_PRIVILEGES), &privileges_, &length);
}

void WindowsClockPlatform::CloseToken() {
    if (token_ != nullptr) CloseHandle(token_);
    token_ = nullptr;
}

ClockPlatform& SystemClockPlatform() {
    static WindowsClockPlatform platform;
    return platform;
}

// The token steps over the real token, from the target's local calendar fields.
ClockBackEnd& SystemClockBackEnd() {
    static PlatformClockBackEnd backEnd(SystemClockPlatform());
    return backEnd;
}

}  // namespace clocksvc
