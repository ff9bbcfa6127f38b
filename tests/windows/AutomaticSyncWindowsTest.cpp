// Whether Windows keeps its clock in step: the Windows Time service's settings as read, and
// what they mean. The system's own answer is only checked to be one of the three.
#include <gtest/gtest.h>

#include "core/system/clock/AutomaticSyncWindows.h"

using clocksvc::AutomaticSync;
using clocksvc::W32TimeSettings;

namespace {

W32TimeSettings Settings(bool found, bool disabled, bool typeRead, const wchar_t* type) {
    W32TimeSettings s;
    s.serviceFound = found;
    s.disabled = disabled;
    s.typeRead = typeRead;
    s.type = type;
    return s;
}

TEST(AutomaticSyncOnWindows, TheServiceSettingsDecide) {
    struct Row {
        const char* name;
        W32TimeSettings settings;
        AutomaticSync expected;
    };
    const Row rows[] = {
        // "Set the time automatically" on: a source to synchronise with.
        {"Ntp", Settings(true, false, true, L"NTP"), AutomaticSync::On},
        {"Domain", Settings(true, false, true, L"NT5DS"), AutomaticSync::On},
        {"AllSync", Settings(true, false, true, L"AllSync"), AutomaticSync::On},
        {"CaseOfTheValue", Settings(true, false, true, L"ntp"), AutomaticSync::On},
        // Off in the settings, or a service that may not run.
        {"NoSync", Settings(true, false, true, L"NoSync"), AutomaticSync::Off},
        {"Disabled", Settings(true, true, true, L"NTP"), AutomaticSync::Off},
        {"DisabledWithoutType", Settings(true, true, false, L""), AutomaticSync::Off},
        // Nothing that can be told.
        {"NoService", Settings(false, false, false, L""), AutomaticSync::Unknown},
        {"NoType", Settings(true, false, false, L""), AutomaticSync::Unknown},
        {"UnknownType", Settings(true, false, true, L"Sundial"), AutomaticSync::Unknown},
    };
    for (const Row& r : rows) EXPECT_EQ(clocksvc::AutomaticSyncOf(r.settings), r.expected) << r.name;
}

TEST(AutomaticSyncOnWindows, TheSystemAnswers) {
    const AutomaticSync state = clocksvc::QueryAutomaticSync();
    EXPECT_TRUE(state == AutomaticSync::On || state == AutomaticSync::Off || state == AutomaticSync::Unknown);
}

}  // namespace
