// The token steps of the Windows clock setter and the calendar record they set, over any
// ClockPlatform: the real one (clock_windows.cpp) or a test's.
#include "core/system/clock/ClockWindows.h"

#include "core/base/rtl/Exception.h"
#include "core/base/rtl/Now.h"

namespace clocksvc {
namespace {

constexpr double kMicrosecondsPerDay = 86400.0 * 1e6;

// The steps whose outcome does not change the result; a throw from them is swallowed too.
template <typename F>
void IgnoringFailure(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

ClockOutcome PlatformClockBackEnd::SetClock(const ClockTarget& target) {
    return SetLocalClockWith(platform_, target.local);
}

ClockOutcome PlatformClockBackEnd::StepClock(std::int64_t deltaMicroseconds, const std::string&) {
    return SetLocalClockWith(platform_, rtl::Now() + static_cast<double>(deltaMicroseconds) / kMicrosecondsPerDay);
}

SystemTime SystemTimeFromDateTime(rtl::TDateTime value) {
    // DecodeDateTime refuses values outside the years 1 to 9999 (and NaN).
    const rtl::DateTimeFields f = rtl::DecodeDateTime(value);
    SystemTime st{};
    st.wYear = static_cast<std::uint16_t>(f.year);
    st.wMonth = static_cast<std::uint16_t>(f.month);
    st.wDayOfWeek = static_cast<std::uint16_t>(f.dayOfWeek);
    st.wDay = static_cast<std::uint16_t>(f.day);
    st.wHour = static_cast<std::uint16_t>(f.hour);
    st.wMinute = static_cast<std::uint16_t>(f.minute);
    st.wSecond = static_cast<std::uint16_t>(f.second);
    st.wMilliseconds = static_cast<std::uint16_t>(f.millisecond);
    return st;
}

ClockOutcome SetLocalClockWith(ClockPlatform& platform, rtl::TDateTime value) {
    bool nt = false;
    bool tokenOpen = false;
    // Set from the moment enabling is tried: a back end that throws half way may have
    // changed the right already, so it is put back then too.
    bool privilegeTouched = false;
    bool ok = false;
    ClockOutcome outcome = ClockOutcome::NoRight;
    try {
        nt = platform.PlatformId() == kPlatformWin32Nt;
        const std::int32_t major = nt ? platform.MajorVersion() : 0;
        if (nt) {
            if (!platform.OpenProcessToken()) return outcome;
            tokenOpen = true;
            if (!platform.LookupSystemTimePrivilege()) {
                tokenOpen = false;
                IgnoringFailure([&] { platform.CloseToken(); });
                return outcome;
            }
            privilegeTouched = true;
            if (!platform.EnableSystemTimePrivilege()) {
                privilegeTouched = false;
                tokenOpen = false;
                IgnoringFailure([&] { platform.CloseToken(); });
                return outcome;
            }
        }

        outcome = ClockOutcome::Refused;
        const SystemTime st = SystemTimeFromDateTime(value);
        ok = platform.SetLocalTime(st);
        if (ok) outcome = ClockOutcome::Set;
        if (ok) {
            if (nt) {
                // The second call's result is not looked at.
                IgnoringFailure([&] { platform.SetLocalTime(st); });
                if (major < 5) IgnoringFailure([&] { platform.BroadcastTimeChange(); });
            } else {
                IgnoringFailure([&] { platform.BroadcastTimeChange(); });
            }
        }
    } catch (...) {
        // A throw before the clock call leaves NoRight, from it on Refused; the cleanup
        // below still runs. Every step after a successful clock call ignores its failure.
    }

    // The right goes back to its earlier state and the token is closed, ok or not.
    if (privilegeTouched) IgnoringFailure([&] { platform.RestorePrivilege(); });
    if (tokenOpen) IgnoringFailure([&] { platform.CloseToken(); });
    return outcome;
}

bool SetLocalClockOn(ClockPlatform& platform, rtl::TDateTime value) {
    return SetLocalClockWith(platform, value) == ClockOutcome::Set;
}

}  // namespace clocksvc
