// The clock back end on Linux. The program holds CAP_SYS_TIME in its permitted set only
// (setcap cap_sys_time+p) and makes it effective for the one clock call.
#include <sys/capability.h>

#include <cerrno>
#include <ctime>

#include "clock/ClockLinux.h"

namespace clocksvc {

LinuxClockPlatform::~LinuxClockPlatform() {
    if (enabled_) RestorePrivilege();
    CloseToken();
}

// NT family, so the right is raised and put back around the call. Major version 6, so no
// time-change broadcast: Linux has no WM_TIMECHANGE; programs that care about clock jumps
// learn of them from the kernel (timerfd with TFD_TIMER_CANCEL_ON_SET), not from us.
std::int32_t LinuxClockPlatform::PlatformId() { return VER_PLATFORM_WIN32_NT; }
std::int32_t LinuxClockPlatform::MajorVersion() { return 6; }

bool LinuxClockPlatform::OpenProcessToken() {
    if (caps_ != nullptr) cap_free(caps_);  // a token left open by an earlier caller
    caps_ = cap_get_proc();
    return caps_ != nullptr;
}

bool LinuxClockPlatform::LookupSystemTimePrivilege() {
    cap_value_t value;
    if (cap_from_name("cap_sys_time", &value) != 0) return false;
    if (!CAP_IS_SUPPORTED(value)) return false;
    sysTime_ = value;
    return true;
}

bool LinuxClockPlatform::EnableSystemTimePrivilege() {
    if (caps_ == nullptr) return false;
    cap_flag_value_t was = CAP_CLEAR;
    if (cap_get_flag(caps_, sysTime_, CAP_EFFECTIVE, &was) != 0) return false;
    if (cap_set_flag(caps_, CAP_EFFECTIVE, 1, &sysTime_, CAP_SET) != 0) return false;
    if (cap_set_proc(caps_) != 0) {
        // EPERM: not in the permitted set. The kernel changed nothing; keep the token true.
        cap_set_flag(caps_, CAP_EFFECTIVE, 1, &sysTime_, was);
        return false;
    }
    wasEffective_ = was;
    enabled_ = true;
    return true;
}

bool LinuxClockPlatform::SetLocalTime(const SystemTime& time) {
    std::tm tm{};
    tm.tm_year = time.wYear - 1900;
    tm.tm_mon = time.wMonth - 1;
    tm.tm_mday = time.wDay;
    tm.tm_hour = time.wHour;
    tm.tm_min = time.wMinute;
    tm.tm_sec = time.wSecond;
    // Let the zone decide whether daylight time is in force; in the repeated hour at the
    // end of daylight time mktime picks one of the two instants.
    tm.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1) && errno != 0) return false;
    timespec ts{};
    ts.tv_sec = seconds;
    ts.tv_nsec = static_cast<long>(time.wMilliseconds) * 1'000'000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

void LinuxClockPlatform::BroadcastTimeChange() {}

void LinuxClockPlatform::RestorePrivilege() {
    if (!enabled_) return;
    enabled_ = false;
    // Start from the sets as they are now, so that only this one flag changes.
    cap_t now = cap_get_proc();
    cap_t target = now != nullptr ? now : caps_;
    if (target == nullptr) return;
    cap_set_flag(target, CAP_EFFECTIVE, 1, &sysTime_, wasEffective_);
    cap_set_proc(target);
    if (now != nullptr) cap_free(now);
}

void LinuxClockPlatform::CloseToken() {
    if (caps_ != nullptr) cap_free(caps_);
    caps_ = nullptr;
}

ClockPlatform& SystemClockPlatform() {
    static LinuxClockPlatform platform;
    return platform;
}

}  // namespace clocksvc
