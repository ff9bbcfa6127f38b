// The clock back end on Linux: the direct path for a process that already holds
// CAP_SYS_TIME, the time service for every other. The instant is UTC all the way: local
// calendar fields would be ambiguous in the hour that repeats when daylight time ends.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/timex.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/system/clock/ClockLinux.h"
#include "core/base/rtl/PrintableText.h"

namespace clocksvc {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// Fractions below a microsecond are cut off, so 1999 ns prints as .000001. A year too large for tm
// gives "?".
std::string UtcText(const timespec& t) {
    std::tm tm{};
    const std::time_t seconds = t.tv_sec;
    if (gmtime_r(&seconds, &tm) == nullptr) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, t.tv_nsec / 1000);
    return text;
}

// Expects both tv_nsec values in 0 to 999,999,999, so one carry is enough. A negative step works
// too: 10.7 s plus -0.5 s, held as {-1, 500000000}, gives {9, 1200000000} and then {10,
// 200000000}.
timespec Sum(const timespec& a, const timespec& b) {
    timespec s{a.tv_sec + b.tv_sec, a.tv_nsec + b.tv_nsec};
    if (s.tv_nsec >= 1'000'000'000L) {
        s.tv_nsec -= 1'000'000'000L;
        ++s.tv_sec;
    }
    return s;
}

}  // namespace

bool DirectClock::HoldsRight() {
    // Only looked at: a right that is merely permitted stays where it is. The system call
    // itself, so that a program that never sets the clock loads no capability library.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capability bits over several 32-bit words, and the
    // kernel fills them all; CAP_TO_INDEX picks the word and CAP_TO_MASK the bit within it.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_TIME)].effective & CAP_TO_MASK(CAP_SYS_TIME)) != 0;
}

int DirectClock::ReadRealtime(timespec& now) { return clock_gettime(CLOCK_REALTIME, &now); }

int DirectClock::SetRealtime(const timespec& to) { return clock_settime(CLOCK_REALTIME, &to); }

// The kernel adds the offset to the running clock itself, so time that passes between reading the
// clock and stepping it is not lost. It wants the nanoseconds non-negative even for a backward
// step, which is how TimespecFromMicroseconds delivers them.
int DirectClock::StepRealtime(const timespec& delta) {
    timex tx{};
    tx.modes = ADJ_SETOFFSET | ADJ_NANO;
    tx.time.tv_sec = delta.tv_sec;
    tx.time.tv_usec = delta.tv_nsec;  // nanoseconds under ADJ_NANO
    // Success returns the clock's state, which may be positive, so only a negative result is a
    // failure.
    return clock_adjtime(CLOCK_REALTIME, &tx) < 0 ? -1 : 0;
}

// The line goes in as an argument, not as the format, because a percent sign in the server's name
// would otherwise be read as a conversion.
void DirectClock::Record(const std::string& line) { syslog(LOG_AUTHPRIV | LOG_NOTICE, "%s", line.c_str()); }

// Division rounds toward zero, so a negative remainder borrows one second to keep tv_nsec in
// range: -1,500,000 gives -1 and -500,000, then {-2, 500000000}.
timespec TimespecFromMicroseconds(std::int64_t microseconds) {
    std::int64_t seconds = microseconds / kMicrosecondsPerSecond;
    std::int64_t rest = microseconds % kMicrosecondsPerSecond;
    if (rest < 0) {
        rest += kMicrosecondsPerSecond;
        --seconds;
    }
    timespec ts{};
    ts.tv_sec = static_cast<std::time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 1000);
    return ts;
}

std::string ClockChangeLogLine(const timespec& from, const timespec& to, const std::string& server, uid_t uid) {
    return "system clock changed from " + UtcText(from) + " to " + UtcText(to) + " by time from server " +
           (server.empty() ? std::string("(none)") : rtl::PrintableText(server)) + ", uid " + std::to_string(uid);
}

std::string ClockNotChangedLogLine(const timespec& from, const timespec& to, const std::string& server, uid_t uid,
                                   int error) {
    return "system clock NOT changed from " + UtcText(from) + " to " + UtcText(to) + " by time from server " +
           (server.empty() ? std::string("(none)") : rtl::PrintableText(server)) + ", uid " + std::to_string(uid) +
           ": " + std::strerror(error);
}

ClockOutcome LinuxClockBackEnd::SetClock(const ClockTarget& target) {
    // On this path the target's server name is not passed on and no log line is written here.
    if (!direct_.HoldsRight()) return service_.SetTime(target.utcMicroseconds, false);
    // Read before the change because the old time is gone afterwards; it serves only the log line.
    timespec before{};
    direct_.ReadRealtime(before);
    const timespec to = TimespecFromMicroseconds(target.utcMicroseconds);
    if (direct_.SetRealtime(to) != 0) {
        // Saved at once, since the calls that build the log line may overwrite errno.
        const int error = errno;
        direct_.Record(ClockNotChangedLogLine(before, to, target.server, getuid(), error));
        return ClockOutcome::Refused;
    }
    direct_.Record(ClockChangeLogLine(before, to, target.server, getuid()));
    return ClockOutcome::Set;
}

ClockOutcome LinuxClockBackEnd::StepClock(std::int64_t deltaMicroseconds, const std::string& server) {
    if (!direct_.HoldsRight()) return service_.SetTime(deltaMicroseconds, true);
    timespec before{};
    direct_.ReadRealtime(before);
    const timespec delta = TimespecFromMicroseconds(deltaMicroseconds);
    if (direct_.StepRealtime(delta) != 0) {
        const int error = errno;
        // The time aimed at is worked out from the earlier reading, as the step itself never names
        // an absolute time.
        direct_.Record(ClockNotChangedLogLine(before, Sum(before, delta), server, getuid(), error));
        return ClockOutcome::Refused;
    }
    direct_.Record(ClockChangeLogLine(before, Sum(before, delta), server, getuid()));
    return ClockOutcome::Set;
}

ClockBackEnd& SystemClockBackEnd() {
    static DirectClock direct;
    static TimeService service;
    // Declared after the two objects it is built from, so it is also destroyed before them.
    static LinuxClockBackEnd backEnd(direct, service);
    return backEnd;
}

}  // namespace clocksvc
