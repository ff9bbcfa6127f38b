#include "core/sync/Selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace clocksync {
namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// The interval's ends, held at the ends of the range rather than overflowing.
std::int64_t LowEnd(const Sample& s) {
    const std::int64_t error = std::max<std::int64_t>(0, s.errorNs);
    return s.offsetNs < kLeast + error ? kLeast : s.offsetNs - error;
}
std::int64_t HighEnd(const Sample& s) {
    const std::int64_t error = std::max<std::int64_t>(0, s.errorNs);
    return s.offsetNs > kMost - error ? kMost : s.offsetNs + error;
}

// An interval's end: where it is and whether it opens (+1) or closes (-1).
struct Edge {
    std::int64_t at;
    int step;
};

// The regions shared by the most intervals, in order, by a sweep over their sorted ends; how
// many share each goes into `most`. The regions are apart from each other: between two of
// them fewer intervals are open.
std::vector<std::pair<std::int64_t, std::int64_t>> BestRegions(const std::vector<Sample>& samples, std::size_t& most) {
    std::vector<Edge> edges;
    edges.reserve(samples.size() * 2);
    for (const Sample& s : samples) {
        edges.push_back({LowEnd(s), +1});
        edges.push_back({HighEnd(s), -1});
    }
    // Opening ends first where they meet closing ones: intervals that touch share a point.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.at != b.at ? a.at < b.at : a.step > b.step; });
    std::vector<std::pair<std::int64_t, std::int64_t>> regions;
    std::size_t open = 0;
    most = 0;
    for (const Edge& e : edges) {
        if (e.step > 0) {
            ++open;
            if (open > most) {
                most = open;
                regions.clear();
            }
            if (open == most) regions.push_back({e.at, e.at});
        } else {
            // The region now open, if it is a best one, ends here.
            if (open == most) regions.back().second = e.at;
            --open;
        }
    }
    return regions;
}

}  // namespace

bool Overlaps(const Sample& s, std::int64_t lowNs, std::int64_t highNs) {
    return LowEnd(s) <= highNs && HighEnd(s) >= lowNs;
}

Combined Combine(const std::vector<Sample>& samples, const std::vector<std::size_t>& chosen, std::int64_t lowNs,
                 std::int64_t highNs) {
    long double weights = 0.0L;
    long double weighted = 0.0L;
    for (const std::size_t i : chosen) {
        const Sample& s = samples[i];
        // At least a nanosecond, so that an exact interval does not take all the weight.
        const long double error = std::max<long double>(1.0L, static_cast<long double>(s.errorNs));
        const long double w = 1.0L / (error * error);
        weights += w;
        weighted += w * static_cast<long double>(s.offsetNs);
    }
    Combined c;
    // The weighted middle may lie outside the region (a wide interval's middle far from a
    // narrow one's); every chosen interval says the true offset lies within it.
    const long double mean = weighted / weights;
    if (mean <= static_cast<long double>(lowNs)) {
        c.offsetNs = lowNs;
    } else if (mean >= static_cast<long double>(highNs)) {
        c.offsetNs = highNs;
    } else {
        c.offsetNs = std::clamp<std::int64_t>(std::llround(mean), lowNs, highNs);
    }
    c.errorNs = std::llround(std::sqrt(1.0L / weights));
    return c;
}

Selection Select(const std::vector<Sample>& samples, std::size_t voters) {
    Selection result;
    const std::vector<std::pair<std::int64_t, std::int64_t>> regions = BestRegions(samples, result.shared);
    result.regions = regions.size();
    const bool one = regions.size() == 1;
    if (one) {
        result.lowNs = regions.front().first;
        result.highNs = regions.front().second;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool holds = one && LowEnd(samples[i]) <= result.lowNs && HighEnd(samples[i]) >= result.highNs;
        (holds ? result.truechimers : result.falsetickers).push_back(i);
    }
    result.found = one && 2 * result.shared > std::max(voters, samples.size());
    if (!result.truechimers.empty()) {
        const Combined c = Combine(samples, result.truechimers, result.lowNs, result.highNs);
        result.offsetNs = c.offsetNs;
        result.errorNs = c.errorNs;
    }
    return result;
}

}  // namespace clocksync
