#include "core/sync/Selection.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace clocksync {
namespace {

// An interval's end: where it is and whether it opens (+1) or closes (-1).
struct Edge {
    std::int64_t at;
    int step;
};

// The part shared by at least `wanted` intervals, by a sweep over their sorted ends: the
// lowest point where `wanted` are open, and the highest point where `wanted` are open.
bool SharedBy(const std::vector<Sample>& samples, std::size_t wanted, std::int64_t& low, std::int64_t& high) {
    std::vector<Edge> edges;
    edges.reserve(samples.size() * 2);
    for (const Sample& s : samples) {
        edges.push_back({s.offsetNs - s.errorNs, +1});
        edges.push_back({s.offsetNs + s.errorNs, -1});
    }
    // Opening ends first where they meet closing ones: intervals that touch share a point.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.at != b.at ? a.at < b.at : a.step > b.step; });
    std::size_t open = 0;
    bool haveLow = false;
    for (const Edge& e : edges) {
        if (e.step > 0) {
            ++open;
            if (open >= wanted && !haveLow) {
                low = e.at;
                haveLow = true;
            }
        } else {
            if (open >= wanted) high = e.at;  // the last point where enough were open
            --open;
        }
    }
    return haveLow && low <= high;
}

}  // namespace

Selection Select(const std::vector<Sample>& samples) {
    Selection result;
    const std::size_t n = samples.size();
    // Allow f falsetickers, fewest first, while the rest are still a majority.
    for (std::size_t f = 0; n > 0 && 2 * f < n; ++f) {
        std::int64_t low = 0;
        std::int64_t high = 0;
        if (!SharedBy(samples, n - f, low, high)) continue;
        result.found = true;
        result.lowNs = low;
        result.highNs = high;
        break;
    }
    double weights = 0.0;
    double weighted = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Sample& s = samples[i];
        const bool holds =
            result.found && s.offsetNs - s.errorNs <= result.highNs && s.offsetNs + s.errorNs >= result.lowNs;
        (holds ? result.truechimers : result.falsetickers).push_back(i);
        if (!holds) continue;
        // At least a nanosecond, so that an exact interval does not take all the weight.
        const double error = std::max<double>(1.0, static_cast<double>(s.errorNs));
        const double w = 1.0 / (error * error);
        weights += w;
        weighted += w * static_cast<double>(s.offsetNs);
    }
    if (!result.truechimers.empty()) {
        result.offsetNs = std::llround(weighted / weights);
        result.errorNs = std::llround(std::sqrt(1.0 / weights));
    }
    return result;
}

}  // namespace clocksync
