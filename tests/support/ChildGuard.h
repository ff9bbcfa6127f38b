#pragma once
// Helpers for the tests that run the real Linux back end. They run in a forked child only,
// and the child first makes sure that it cannot set this machine's clock.

#include <sys/capability.h>

#include <functional>

namespace clocktest {

// Exit code of a child that could not set up its guard and did nothing.
constexpr int kChildSkipped = 77;

// Runs body in a forked child and returns its exit code (128 + signal if it was killed).
int RunInChild(const std::function<int()>& body);

// Whether CAP_SYS_TIME is in the given set of the calling thread.
bool HasSysTime(cap_flag_t set);

// Removes CAP_SYS_TIME from the bounding set (when allowed), the permitted, effective
// and inheritable sets, forbids new privileges, and checks that it took: afterwards
// clock_settime(CLOCK_REALTIME) can only fail with EPERM.
bool DropSysTimeEverywhere();

// Clears CAP_SYS_TIME from the effective set only; true when it is still permitted.
bool KeepSysTimePermittedOnly();

// A seccomp filter that refuses every call that sets a clock (EPERM), checked with a
// clock that can never be set. The net under the children that keep CAP_SYS_TIME.
bool BlockClockSyscalls();

}  // namespace clocktest
