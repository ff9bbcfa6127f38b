// The zone record as GetTimeZoneInformation gives it, and the offset against the
// difference Windows itself shows between local time and UTC.
#include <gtest/gtest.h>

#include <cstdint>

// Ours first: windows.h defines the same constant names as macros.
#include "core/system/zone/LocalUtcOffset.h"

#include <windows.h>

using namespace clocksvc;

namespace {

std::int64_t Minutes(const SYSTEMTIME& st) {
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return ticks / 600000000;  // 100 ns units
}

TEST(WindowsZone, RecordAndStateAreWhatTheSystemReports) {
    TIME_ZONE_INFORMATION tzi{};
    const DWORD state = GetTimeZoneInformation(&tzi);
    TimeZoneRecord record;
    const ZoneState ours = SystemZoneSource().Query(record);
    EXPECT_EQ(static_cast<DWORD>(ours), state);
    EXPECT_EQ(record.Bias, tzi.Bias);
    EXPECT_EQ(record.StandardMonth, tzi.StandardDate.wMonth);
    EXPECT_EQ(record.StandardBias, tzi.StandardBias);
    EXPECT_EQ(record.DaylightMonth, tzi.DaylightDate.wMonth);
    EXPECT_EQ(record.DaylightBias, tzi.DaylightBias);
    EXPECT_NE(ours, ZoneState::Invalid);
}

TEST(WindowsZone, OffsetIsLocalMinusUtcAsWindowsShowsIt) {
    // Read both clocks until they fall in the same minute, then compare whole minutes.
    std::int64_t shown = 0;
    for (int i = 0; i < 5; ++i) {
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        GetSystemTime(&utc);
        GetLocalTime(&local);
        if (utc.wSecond == local.wSecond && utc.wSecond < 59) {
            shown = Minutes(local) - Minutes(utc);
            break;
        }
    }
    const double offset = LocalUtcOffset();
    EXPECT_EQ(offset, static_cast<double>(shown) / 1440.0) << "Windows shows " << shown << " min";
    TimeZoneRecord record;
    const ZoneState state = SystemZoneSource().Query(record);
    EXPECT_EQ(offset, LocalUtcOffsetFor(state, record));
}

}  // namespace
