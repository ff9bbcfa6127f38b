/*
 * Checks that nested scoped tick sources redirect rtl::GetTickCount and unwind in reverse order,
 * then measures a real sleep with no source installed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/Ticks.h"

namespace {

struct FixedTicks : rtl::TickSource {
    std::uint32_t value = 0;
    std::uint32_t Now() override { return value; }
};

TEST(Ticks, InstalledSourceIsReadAndTheOldOneComesBack) {
    FixedTicks outer, inner;
    outer.value = 7;
    // 296 below 2^32, so it also shows that readings above the signed range survive.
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
    // Leaves room for oversleeping, yet a microsecond counter would give at least 30000 and fail.
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
