#pragma once
// The Linux back end of SetLocalClock: CAP_SYS_TIME through libcap stands for the right to
// change the time, clock_settime for the clock call. Open to tests so that a test can
// wrap the capability handling while replacing the clock call with a fake.

#include <sys/capability.h>

#include "clock/SetLocalClock.h"

namespace clocksvc {

class LinuxClockPlatform : public ClockPlatform {
public:
    LinuxClockPlatform() = default;
    ~LinuxClockPlatform() override;
    LinuxClockPlatform(const LinuxClockPlatform&) = delete;
    LinuxClockPlatform& operator=(const LinuxClockPlatform&) = delete;

    // Reported as NT 6: the right is raised for the call, and no broadcast follows.
    std::int32_t PlatformId() override;
    std::int32_t MajorVersion() override;
    // Reads this thread's capability sets.
    bool OpenProcessToken() override;
    // True when this libcap and kernel know CAP_SYS_TIME.
    bool LookupSystemTimePrivilege() override;
    // Raises CAP_SYS_TIME into the effective set; fails (EPERM) when it is not permitted.
    bool EnableSystemTimePrivilege() override;
    // Local calendar fields through mktime to clock_settime(CLOCK_REALTIME).
    bool SetLocalTime(const SystemTime& time) override;
    // Nothing: Linux has no time-change broadcast.
    void BroadcastTimeChange() override;
    // Puts CAP_SYS_TIME's effective flag back as it was before EnableSystemTimePrivilege.
    void RestorePrivilege() override;
    void CloseToken() override;

private:
    cap_t caps_ = nullptr;
    cap_value_t sysTime_ = CAP_SYS_TIME;
    bool enabled_ = false;
    cap_flag_value_t wasEffective_ = CAP_CLEAR;
};

}  // namespace clocksvc
