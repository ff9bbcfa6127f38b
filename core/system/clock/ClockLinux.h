#pragma once
// The Linux back end of the clock setter. No privilege is ever raised here: a process that
// already holds CAP_SYS_TIME in its effective set (root, or a service given it as an ambient
// capability) sets the clock itself and logs the change; any other process asks the
// system's time service (systemd-timedated) on the system bus, whose polkit rule decides.
// Both seams are open to tests: a fake clock call records the exact timespec, and the time
// service is reached through whatever DBUS_SYSTEM_BUS_ADDRESS names.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "core/system/clock/SetLocalClock.h"

namespace clocksvc {

// The calls of the direct path. Each has the real behaviour; tests override some.
class DirectClock {
public:
    virtual ~DirectClock() = default;
    // True when the calling thread holds CAP_SYS_TIME in its effective set.
    virtual bool HoldsRight();
    // clock_gettime(CLOCK_REALTIME); 0, or -1 with errno.
    virtual int ReadRealtime(timespec& now);
    // clock_settime(CLOCK_REALTIME); 0, or -1 with errno.
    virtual int SetRealtime(const timespec& to);
    // clock_adjtime(CLOCK_REALTIME) with ADJ_SETOFFSET: moves the clock by `delta` in one
    // step (tv_nsec in [0, 1e9)); 0, or -1 with errno.
    virtual int StepRealtime(const timespec& delta);
    // One line to the system log (LOG_AUTHPRIV, LOG_NOTICE).
    virtual void Record(const std::string& line);
};

// Long enough for an administrator to type a password into the authentication agent.
constexpr std::uint64_t kTimeServiceAnswerBoundUsec = 120ull * 1000 * 1000;

// The system's time service: org.freedesktop.timedate1 on the system bus.
class TimeService {
public:
    explicit TimeService(std::uint64_t answerBoundUsec = kTimeServiceAnswerBoundUsec)
        : answerBoundUsec_(answerBoundUsec) {}
    virtual ~TimeService() = default;
    // SetTime(usec, relative, interactive = true): usec is microseconds since 1970 UTC, or
    // with relative a step from the current time. Interactive, so that polkit may ask the
    // administrator through the user's authentication agent. Set only for an empty method
    // return; ServiceDidNotAnswer when nothing came within the bound, and
    // ServiceAnswerNotUnderstood for a return that carries anything.
    virtual ClockOutcome SetTime(std::int64_t usec, bool relative);

private:
    std::uint64_t answerBoundUsec_;
};

// How the time service's answer reads as an outcome: an empty name is success.
ClockOutcome OutcomeOfTimeServiceError(const std::string& errorName);

// Microseconds as a timespec with tv_nsec in [0, 1e9), also for negative values.
timespec TimespecFromMicroseconds(std::int64_t microseconds);

// The log line of a change on the direct path: the old and the new time in UTC, the
// server the time came from and the real user id of the process.
std::string ClockChangeLogLine(const timespec& from, const timespec& to, const std::string& server, uid_t uid);
// The log line of a change on the direct path that the system refused, with its reason.
// The server's text is escaped in both (rtl::PrintableText): it comes from outside.
std::string ClockNotChangedLogLine(const timespec& from, const timespec& to, const std::string& server, uid_t uid,
                                   int error);

class LinuxClockBackEnd : public ClockBackEnd {
public:
    LinuxClockBackEnd(DirectClock& direct, TimeService& service) : direct_(direct), service_(service) {}
    // Direct: clock_settime to the UTC instant. Otherwise SetTime(usec, relative = false).
    ClockOutcome SetClock(const ClockTarget& target) override;
    // Direct: one ADJ_SETOFFSET step. Otherwise SetTime(delta, relative = true).
    ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) override;

private:
    DirectClock& direct_;
    TimeService& service_;
};

}  // namespace clocksvc
