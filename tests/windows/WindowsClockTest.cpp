// The real Windows clock back end: the token steps run for real on this process's token,
// while the clock call and the broadcast are fakes. No test here can set the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Ours first: windows.h defines the same constant names as macros.
#include "core/system/clock/ClockWindows.h"
#include "core/system/clock/SetLocalClock.h"
#include "core/base/rtl/DateTime.h"

using namespace clocksvc;

namespace {

// The system assigns this identifier at run time, so it is looked up by name and not written as a
// constant. A failed look-up fails the test but still returns a value.
LUID SystemTimeLuid() {
    LUID luid{};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &luid));
    return luid;
}

// The attributes of SeSystemtimePrivilege in this process's token; -1 when it is absent.
long SystemTimeAttributes() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    DWORD size = 0;
    // Called without a buffer just to learn the size; this call is expected to fail, so its result
    // is not looked at.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    // Stays -1 unless the right is found, which keeps an absent right apart from one that is
    // present but disabled, whose attributes can be 0.
    long attributes = -1;
    if (size > 0 && GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        const LUID wanted = SystemTimeLuid();
        for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
            const LUID& l = list->Privileges[i].Luid;
            // LUID is a plain struct with no comparison of its own, so both halves are compared.
            if (l.LowPart == wanted.LowPart && l.HighPart == wanted.HighPart) {
                attributes = static_cast<long>(list->Privileges[i].Attributes);
            }
        }
    }
    CloseHandle(token);
    return attributes;
}

// The sign is tested first because -1 has every bit set and would pass the mask test as enabled.
bool Enabled(long attributes) { return attributes >= 0 && (attributes & SE_PRIVILEGE_ENABLED) != 0; }

// Sets the right's enabled flag directly, to start each test from a known state.
bool SetEnabled(bool on) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = SystemTimeLuid();
    tp.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    // AdjustTokenPrivileges also returns true when the token lacks the right and nothing was
    // changed; only GetLastError tells the two apart. It is read at once, before CloseHandle could
    // replace it.
    const bool ok =
        AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

// Compared before and after a run, so that a token handle left open shows up as a higher count.
DWORD HandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// The real back end with each step recorded; SetLocalTime and the broadcast never reach
// the system.
class ObservedWindowsPlatform : public WindowsClockPlatform {
public:
    bool clockAccepts = true;
    std::vector<std::string> calls;
    std::vector<SystemTime> set;
    // Read from the token during each clock call, as the right is put back before the test can
    // look.
    std::vector<long> attributesAtClockCall;
    TOKEN_PRIVILEGES requested{};

    bool OpenProcessToken() override { return Note("Open", WindowsClockPlatform::OpenProcessToken()); }
    // The real step runs first and its own answer is passed on, so the algorithm takes the path
    // the system dictates.
    bool LookupSystemTimePrivilege() override {
        return Note("Lookup", WindowsClockPlatform::LookupSystemTimePrivilege());
    }
    bool EnableSystemTimePrivilege() override {
        const bool ok = WindowsClockPlatform::EnableSystemTimePrivilege();
        // Copied here so that the test can check the record after the run is over.
        requested = Requested();
        return Note("Enable", ok);
    }
    // The base class is not called, which is what keeps the system clock untouched. clockAccepts
    // answers both clock calls alike.
    bool SetLocalTime(const SystemTime& time) override {
        set.push_back(time);
        attributesAtClockCall.push_back(SystemTimeAttributes());
        return Note("SetLocalTime", clockAccepts);
    }
    void BroadcastTimeChange() override { calls.push_back("Broadcast"); }
    void RestorePrivilege() override {
        calls.push_back("Restore");
        WindowsClockPlatform::RestorePrivilege();
    }
    void CloseToken() override {
        // Token() is asked before the real close, to tell a close with a token in hand from one
        // without.
        calls.push_back(Token() != nullptr ? "Close" : "Close:none");
        WindowsClockPlatform::CloseToken();
    }

    // Joins the steps with spaces into one line that a test can compare whole, such as "Open
    // Lookup Enable SetLocalTime:failed Restore Close".
    std::string Sequence() const {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
        return s;
    }

private:
    bool Note(const char* step, bool ok) {
        calls.push_back(std::string(step) + (ok ? "" : ":failed"));
        return ok;
    }
};

// Noon on 2001-01-01; the half day makes the expected hour 12.
double FarTarget() { return rtl::EncodeDate(2001, 1, 1) + 0.5; }

// Starts each test with the right present but disabled, so a right found enabled during the clock
// call was enabled by the steps under test. The state found at the start is put back at the end.
class WindowsClock : public ::testing::Test {
protected:
    void SetUp() override {
        before = SystemTimeAttributes();
        // A skip leaves SetUp here, but TearDown still runs; it sees the negative value and
        // changes nothing.
        if (before < 0) GTEST_SKIP() << "this token has no SeSystemtimePrivilege";
        ASSERT_TRUE(SetEnabled(false));
        ASSERT_FALSE(Enabled(SystemTimeAttributes()));
    }
    void TearDown() override {
        if (before >= 0) SetEnabled(Enabled(before));
    }
    long before = -1;
};

TEST(WindowsVersion, IsReadOnceAtStartAndMatchesTheSystem) {
    OSVERSIONINFOW info{};
    // The call fails unless the structure's size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(VersionAtStart().platformId, static_cast<std::int32_t>(info.dwPlatformId));
    EXPECT_EQ(VersionAtStart().majorVersion, static_cast<std::int32_t>(info.dwMajorVersion));
    EXPECT_EQ(VersionAtStart().platformId, VER_PLATFORM_WIN32_NT);
    WindowsClockPlatform platform;
    EXPECT_EQ(platform.PlatformId(), VersionAtStart().platformId);
    EXPECT_EQ(platform.MajorVersion(), VersionAtStart().majorVersion);
    // The same object every time: nothing queries the system again.
    EXPECT_EQ(&VersionAtStart(), &VersionAtStart());
}

TEST_F(WindowsClock, AcceptedTimeRunsTheTokenStepsAndPutsTheRightBack) {
    ObservedWindowsPlatform platform;
    // From major 5 on no broadcast is sent, and the sequence below counts on that.
    ASSERT_GE(platform.MajorVersion(), 5) << "the broadcast would be expected below 5";
    const DWORD handles = HandleCount();
    EXPECT_TRUE(SetLocalClockOn(platform, FarTarget()));
    EXPECT_EQ(platform.Sequence(), "Open Lookup Enable SetLocalTime SetLocalTime Restore Close");
    ASSERT_EQ(platform.set.size(), 2u);
    EXPECT_EQ(platform.set[0].wYear, 2001);
    // With the year, this shows that both the date and the fraction of FarTarget reached the clock
    // call.
    EXPECT_EQ(platform.set[0].wHour, 12);
    EXPECT_EQ(std::memcmp(&platform.set[0], &platform.set[1], sizeof(SystemTime)), 0);
    // Enabled for the clock calls, back to disabled afterwards, and the token closed.
    for (long a : platform.attributesAtClockCall) EXPECT_TRUE(Enabled(a)) << a;
    EXPECT_FALSE(Enabled(SystemTimeAttributes()));
    EXPECT_EQ(HandleCount(), handles);
    // The record handed to the system: one entry, the looked-up identifier, enabled.
    EXPECT_EQ(platform.requested.PrivilegeCount, 1u);
    EXPECT_EQ(platform.requested.Privileges[0].Luid.LowPart, SystemTimeLuid().LowPart);
    EXPECT_EQ(platform.requested.Privileges[0].Luid.HighPart, SystemTimeLuid().HighPart);
    EXPECT_EQ(platform.requested.Privileges[0].Attributes, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
}

// A refusal skips the second clock call but not the cleanup: the right is disabled again and the
// handle count is unchanged.
TEST_F(WindowsClock, RefusedTimeIsOneClockCallAndTheRightStillGoesBack) {
    ObservedWindowsPlatform platform;
    platform.clockAccepts = false;
    const DWORD handles = HandleCount();
    EXPECT_FALSE(SetLocalClockOn(platform, FarTarget()));
    EXPECT_EQ(platform.Sequence(), "Open Lookup Enable SetLocalTime:failed Restore Close");
    EXPECT_FALSE(Enabled(SystemTimeAttributes()));
    EXPECT_EQ(HandleCount(), handles);
}

// Restoring means going back to the state found, not switching the right off. SetUp left it
// disabled, so it is enabled here first.
TEST_F(WindowsClock, AnEnabledRightStaysEnabled) {
    ASSERT_TRUE(SetEnabled(true));
    ObservedWindowsPlatform platform;
    EXPECT_TRUE(SetLocalClockOn(platform, FarTarget()));
    EXPECT_TRUE(Enabled(SystemTimeAttributes()));
}

// Goes through SetLocalClock, which is given no platform, so the two recorded clock calls prove
// that the installed one was used.
TEST_F(WindowsClock, TheInstalledPlatformIsTheOneUsed) {
    ObservedWindowsPlatform platform;
    ScopedClockPlatform installed(platform);
    ClockTarget target;
    target.local = FarTarget();
    EXPECT_EQ(SetLocalClock(target), ClockOutcome::Set);
    EXPECT_EQ(platform.set.size(), 2u);
}

}  // namespace
