// The history's periodic measuring on a clock the test moves: never sooner than 64 s after
// the last query, whoever asked, and never again after a kiss-o'-death until turned on anew.

#include <gtest/gtest.h>

#include "app/PoliteSchedule.h"

namespace {

using sarnovik::PoliteSchedule;

constexpr std::int64_t kSecond = 1000;

TEST(PoliteSchedule, OffAsksNothing) {
    PoliteSchedule s;
    EXPECT_FALSE(s.DueInMs(0));
    s.Asked(0);
    EXPECT_FALSE(s.DueInMs(100 * kSecond));
}

TEST(PoliteSchedule, DueAtOnceWhenNothingWasAsked) {
    PoliteSchedule s;
    s.TurnOn();
    EXPECT_EQ(s.DueInMs(5 * kSecond), 0);
}

// Every query counts, the user's presses too: the next is 64 s after the latest.
TEST(PoliteSchedule, SixtyFourSecondsAfterTheLastQuery) {
    PoliteSchedule s;
    s.Asked(10 * kSecond);
    s.TurnOn();
    EXPECT_EQ(s.DueInMs(10 * kSecond), 64 * kSecond);
    EXPECT_EQ(s.DueInMs(73 * kSecond + 999), 1);
    EXPECT_EQ(s.DueInMs(74 * kSecond), 0);
    s.Asked(74 * kSecond);
    EXPECT_EQ(s.DueInMs(74 * kSecond), 64 * kSecond);
    s.Asked(100 * kSecond);  // a press of the user's meanwhile
    EXPECT_EQ(s.DueInMs(138 * kSecond), 26 * kSecond);
    EXPECT_EQ(s.DueInMs(500 * kSecond), 0) << "late is due at once, never twice";
}

TEST(PoliteSchedule, AKissOfDeathStopsItUntilTurnedOnAgain) {
    PoliteSchedule s;
    s.TurnOn();
    s.Asked(0);
    s.KissOfDeath();
    EXPECT_FALSE(s.On());
    EXPECT_TRUE(s.StoppedByKissOfDeath());
    EXPECT_FALSE(s.DueInMs(1000 * kSecond));
    s.TurnOn();
    EXPECT_FALSE(s.StoppedByKissOfDeath());
    EXPECT_EQ(s.DueInMs(10 * kSecond), 54 * kSecond) << "still 64 s after the last query";
}

TEST(PoliteSchedule, AKissOfDeathWhileOffIsNoStop) {
    PoliteSchedule s;
    s.KissOfDeath();
    EXPECT_FALSE(s.StoppedByKissOfDeath());
}

}  // namespace
