/*
 * Checks the two replaceable time readings, the millisecond tick counter and the local clock. Each
 * is tried twice: once as the system gives it, and once with fixed sources installed by nested
 * scope objects, which must put the previous source back as they end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/base/rtl/Ticks.h"

namespace {

struct FixedTicks : rtl::TickSource {
    std::uint32_t value = 0;
    std::uint32_t Now() override { return value; }
};

TEST(Ticks, InstalledSourceIsReadAndTheOldOneComesBack) {
    FixedTicks outer, inner;
    outer.value = 7;
    // This is 296 below 2^32, so the full unsigned range must come through unchanged.
    inner.value = 4294967000u;
    {
        rtl::ScopedTickSource a(outer);
        EXPECT_EQ(rtl::GetTickCount(), 7u);
        {
            rtl::ScopedTickSource b(inner);
            EXPECT_EQ(rtl::GetTickCount(), 4294967000u);
        }
        EXPECT_EQ(rtl::GetTickCount(), 7u);
    }
}

TEST(Ticks, SystemCounterAdvancesInMilliseconds) {
    const std::uint32_t t0 = rtl::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = rtl::GetTickCount() - t0;  // unsigned: right across a wrap
    EXPECT_GE(elapsed, 30u);
    // Loose enough for a slow machine, yet a counter in microseconds would show at least 30000.
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace

#include <ctime>

#include "core/base/rtl/Now.h"

namespace {

TEST(Now, AgreesWithTheSystemsLocalTime) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // std::tm counts years from 1900 and months from 0.
    const double expected = rtl::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                            (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    // The two clocks are read one after the other and time_t drops the fraction of a second, hence
    // the five seconds of leeway.
    EXPECT_NEAR(rtl::Now(), expected, 5.0 / 86400.0);
}

}  // namespace

namespace {

struct FixedLocalClock : rtl::LocalClock {
    rtl::TDateTime value = 0.0;
    rtl::TDateTime Now() override { return value; }
};

TEST(Now, InstalledClockIsReadAndTheOldOneComesBack) {
    FixedLocalClock outer, inner;
    outer.value = rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(12, 0, 0, 0);
    inner.value = rtl::EncodeDate(1899, 12, 30);
    {
        rtl::ScopedLocalClock a(outer);
        EXPECT_EQ(rtl::Now(), outer.value);
        {
            rtl::ScopedLocalClock b(inner);
            EXPECT_EQ(rtl::Now(), inner.value);
        }
        EXPECT_EQ(rtl::Now(), outer.value);
    }
}

}  // namespace
