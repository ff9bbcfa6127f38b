#include "clock/SetLocalClock.h"

#include "platform/rtl/Exception.h"

namespace clocksvc {
namespace {

// Null means the system's back end; tests install a fake.
ClockPlatform* g_installed = nullptr;

ClockOutcome g_lastOutcome = ClockOutcome::NotAttempted;

ClockPlatform& InstalledClockPlatform() {
    return g_installed != nullptr ? *g_installed : SystemClockPlatform();
}

// The steps whose outcome does not change the result; a throw from them is swallowed too.
template <typename F>
void IgnoringFailure(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

ClockOutcome LastClockOutcome() { return g_lastOutcome; }

void ResetClockOutcome() { g_lastOutcome = ClockOutcome::NotAttempted; }

ScopedClockPlatform::ScopedClockPlatform(ClockPlatform& platform) : previous_(g_installed) {
    g_installed = &platform;
}

ScopedClockPlatform::~ScopedClockPlatform() { g_installed = previous_; }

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

bool SetLocalClockOn(ClockPlatform& platform, rtl::TDateTime value) {
    bool nt = false;
    bool tokenOpen = false;
    // Set from the moment enabling is tried: a back end that throws half way may have
    // changed the right already, so it is put back then too.
    bool privilegeTouched = false;
    bool ok = false;
    g_lastOutcome = ClockOutcome::NoPrivilege;
    try {
        nt = platform.PlatformId() == VER_PLATFORM_WIN32_NT;
        const std::int32_t major = nt ? platform.MajorVersion() : 0;
        if (nt) {
            if (!platform.OpenProcessToken()) return false;
            tokenOpen = true;
            if (!platform.LookupSystemTimePrivilege()) {
                tokenOpen = false;
                IgnoringFailure([&] { platform.CloseToken(); });
                return false;
            }
            privilegeTouched = true;
            if (!platform.EnableSystemTimePrivilege()) {
                privilegeTouched = false;
                tokenOpen = false;
                IgnoringFailure([&] { platform.CloseToken(); });
                return false;
            }
        }

        g_lastOutcome = ClockOutcome::Refused;
        const SystemTime st = SystemTimeFromDateTime(value);
        ok = platform.SetLocalTime(st);
        if (ok) g_lastOutcome = ClockOutcome::Set;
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
        // A back end that throws counts as a refusal; the cleanup below still runs.
        ok = false;
    }

    // The right goes back to its earlier state and the token is closed, ok or not.
    if (privilegeTouched) IgnoringFailure([&] { platform.RestorePrivilege(); });
    if (tokenOpen) IgnoringFailure([&] { platform.CloseToken(); });
    return ok;
}

bool SetLocalClock(rtl::TDateTime value) {
    try {
        return SetLocalClockOn(InstalledClockPlatform(), value);
    } catch (...) {
        // Only reaching the system's back end could throw here (e.g. out of memory).
        return false;
    }
}

}  // namespace clocksvc
