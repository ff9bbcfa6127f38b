// The selection among intervals: a table of the cases that matter, and a property test over
// random interval sets, each checked against a count made point by point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/sync/Selection.h"

namespace {

using clocksync::Sample;
using clocksync::Select;
using clocksync::Selection;

// [low, high] as a sample.
Sample Interval(std::int64_t low, std::int64_t high) { return {(low + high) / 2, (high - low) / 2}; }

struct SelectCase {
    const char* name;
    std::vector<Sample> samples;
    std::size_t voters;
    bool found;
    std::size_t regions;
    std::vector<std::size_t> truechimers;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class Selects : public ::testing::TestWithParam<SelectCase> {};

TEST_P(Selects, TheOneRegionAMajorityShares) {
    const SelectCase& c = GetParam();
    const Selection s = Select(c.samples, c.voters);
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.regions, c.regions);
    EXPECT_EQ(s.Tie(), c.regions > 1);
    EXPECT_EQ(s.truechimers, c.truechimers);
    EXPECT_EQ(s.truechimers.size() + s.falsetickers.size(), c.samples.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Selects,
    ::testing::Values(
        // Two pairs that overlap, the first and the last apart: two regions of two, a tie,
        // never all three "agreeing".
        SelectCase{"ChainOfThree", {Interval(0, 10), Interval(5, 15), Interval(12, 30)}, 3, false, 2, {}},
        // A wide interval holding two narrow ones that are apart: each narrow one with the
        // wide one is a majority of three, and the two regions tie.
        SelectCase{"TwoMajoritiesApart", {Interval(0, 10), Interval(0, 2), Interval(8, 10)}, 3, false, 2, {}},
        // Honest servers a few milliseconds apart (±10 ms each), one an hour off.
        SelectCase{"HonestPairAndALiar",
                   {{40'000, 10'240'000}, {3'050'000, 10'240'000}, {3'600'000'000'000, 10'240'000}},
                   3,
                   true,
                   1,
                   {0, 1}},
        SelectCase{
            "TwoAgainstTwo", {Interval(0, 2), Interval(1, 3), Interval(50, 52), Interval(51, 53)}, 4, false, 2, {}},
        // Touching ends share their point.
        SelectCase{"TouchingEnds", {Interval(0, 10), Interval(10, 20)}, 2, true, 1, {0, 1}},
        // The best group, but not a majority of the servers asked (two did not answer).
        SelectCase{"BestButNoMajority", {Interval(0, 2), Interval(1, 3)}, 4, false, 1, {0, 1}},
        SelectCase{"OneOfOne", {Interval(5, 7)}, 1, true, 1, {0}}, SelectCase{"Nothing", {}, 0, false, 0, {}},
        // The largest group wins over a smaller one elsewhere.
        SelectCase{"ThreeBeatTwo",
                   {Interval(0, 4), Interval(100, 104), Interval(1, 5), Interval(101, 105), Interval(2, 6)},
                   5,
                   true,
                   1,
                   {0, 2, 4}}),
    [](const ::testing::TestParamInfo<SelectCase>& i) { return std::string(i.param.name); });

TEST(Selection, TheOffsetStaysInTheRegion) {
    // A narrow interval whose middle lies outside the wide one's: the weighted middle alone
    // would fall outside the region both hold.
    const Selection s = Select({Interval(0, 10), Interval(9, 1009)});
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.lowNs, 9);
    EXPECT_EQ(s.highNs, 10);
    EXPECT_GE(s.offsetNs, 9);
    EXPECT_LE(s.offsetNs, 10);
}

TEST(Selection, EndsFarOutDoNotOverflow) {
    constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() - 5;
    const Selection s = Select({{kFar, 100}, {kFar, 100}, {-kFar, 100}});
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.truechimers, (std::vector<std::size_t>{0, 1}));
}

// ---- the property test ---------------------------------------------------------------

// How many intervals hold the point x / 2 (points in halves, so that the middle between two
// ends is a whole number).
std::size_t DepthAtHalf(const std::vector<Sample>& samples, std::int64_t twiceX) {
    std::size_t depth = 0;
    for (const Sample& s : samples) {
        if (2 * (s.offsetNs - s.errorNs) <= twiceX && twiceX <= 2 * (s.offsetNs + s.errorNs)) ++depth;
    }
    return depth;
}

bool Holds(const Sample& s, std::int64_t low, std::int64_t high) {
    return s.offsetNs - s.errorNs <= low && high <= s.offsetNs + s.errorNs;
}

// The most intervals at any point, and the number of separate stretches where that many are
// open: the depth is constant between two neighbouring ends, so the ends and the middles
// between them are every point that needs looking at.
void CountByPoints(const std::vector<Sample>& samples, std::size_t& most, std::size_t& regions) {
    std::vector<std::int64_t> ends;
    for (const Sample& s : samples) {
        ends.push_back(s.offsetNs - s.errorNs);
        ends.push_back(s.offsetNs + s.errorNs);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<std::size_t> depths;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        depths.push_back(DepthAtHalf(samples, 2 * ends[i]));
        if (i + 1 < ends.size()) depths.push_back(DepthAtHalf(samples, ends[i] + ends[i + 1]));
    }
    most = depths.empty() ? 0 : *std::max_element(depths.begin(), depths.end());
    regions = 0;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (depths[i] == most && (i == 0 || depths[i - 1] != most)) ++regions;
    }
}

// Intervals on a small grid, so that ends meet, groups tie and points are shared often:
// offsets around a few centres, errors from 0 (a point) up.
std::vector<Sample> RandomSamples(std::mt19937_64& random) {
    std::uniform_int_distribution<int> count(1, 9);
    std::uniform_int_distribution<int> centres(1, 3);
    std::uniform_int_distribution<std::int64_t> centre(0, 60);
    std::uniform_int_distribution<std::int64_t> spread(-6, 6);
    std::uniform_int_distribution<std::int64_t> error(0, 8);
    std::vector<std::int64_t> at(static_cast<std::size_t>(centres(random)));
    for (std::int64_t& c : at) c = centre(random);
    std::uniform_int_distribution<std::size_t> pick(0, at.size() - 1);
    std::vector<Sample> samples(static_cast<std::size_t>(count(random)));
    for (Sample& s : samples) s = {at[pick(random)] + spread(random), error(random)};
    return samples;
}

TEST(SelectionProperties, HoldForThousandsOfRandomIntervalSets) {
    std::size_t ties = 0;
    std::size_t founds = 0;
    std::size_t shortOfAMajority = 0;
    for (const std::uint64_t seed : {1u, 20240601u, 977u}) {
        std::mt19937_64 random(seed);
        std::uniform_int_distribution<std::size_t> silent(0, 2);
        for (int round = 0; round < 4000; ++round) {
            const std::vector<Sample> samples = RandomSamples(random);
            const std::size_t voters = samples.size() + silent(random);
            const Selection s = Select(samples, voters);
            std::string shown = "seed " + std::to_string(seed) + " round " + std::to_string(round) + ":";
            for (const Sample& x : samples) shown += " " + std::to_string(x.offsetNs) + "±" + std::to_string(x.errorNs);
            SCOPED_TRACE(shown);

            std::size_t most = 0;
            std::size_t regions = 0;
            CountByPoints(samples, most, regions);
            ASSERT_EQ(s.shared, most);
            ASSERT_EQ(s.regions, regions);
            ASSERT_EQ(s.found, regions == 1 && 2 * most > voters);
            ASSERT_EQ(s.truechimers.size() + s.falsetickers.size(), samples.size());
            ties += regions > 1 ? 1 : 0;
            founds += s.found ? 1 : 0;
            shortOfAMajority += regions == 1 && !s.found ? 1 : 0;
            if (regions != 1) {
                ASSERT_TRUE(s.truechimers.empty());
                continue;
            }
            // The region is where the most are open, and exactly those hold all of it.
            ASSERT_LE(s.lowNs, s.highNs);
            ASSERT_EQ(DepthAtHalf(samples, 2 * s.lowNs), most);
            ASSERT_EQ(DepthAtHalf(samples, 2 * s.highNs), most);
            ASSERT_EQ(s.truechimers.size(), most);
            for (const std::size_t i : s.truechimers) ASSERT_TRUE(Holds(samples[i], s.lowNs, s.highNs)) << i;
            for (const std::size_t i : s.falsetickers) ASSERT_FALSE(Holds(samples[i], s.lowNs, s.highNs)) << i;
            // Every two agreeing servers share a point.
            for (const std::size_t i : s.truechimers) {
                for (const std::size_t j : s.truechimers) {
                    ASSERT_LE(samples[i].offsetNs - samples[i].errorNs, samples[j].offsetNs + samples[j].errorNs);
                }
            }
            if (s.found) {
                ASSERT_GT(2 * s.truechimers.size(), voters);
                ASSERT_GE(s.offsetNs, s.lowNs);
                ASSERT_LE(s.offsetNs, s.highNs);
            }
        }
    }
    // The sets reach every kind of outcome, many times.
    EXPECT_GT(ties, 500u);
    EXPECT_GT(founds, 500u);
    EXPECT_GT(shortOfAMajority, 500u);
}

}  // namespace
