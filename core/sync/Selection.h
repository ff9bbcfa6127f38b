#pragma once
// Which servers to believe when several were asked: the intersection rule of NTP's clock
// selection (Marzullo's algorithm, as chrony's source selection sweeps it). Each server's
// answer is an interval in which the true offset must lie. A sweep over the sorted ends of
// the intervals finds the region that the most intervals share: the fewest falsetickers
// allowed. That region must be the only one shared by that many, and they must be a
// majority of the servers asked; the truechimers are exactly the servers whose intervals
// hold the whole region, the rest falsetickers. Their offsets, combined, give the offset.
// Free of any I/O.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clocksync {

// One server's answer: the true offset of its clock from ours lies within
// [offsetNs - errorNs, offsetNs + errorNs].
struct Sample {
    std::int64_t offsetNs = 0;
    std::int64_t errorNs = 0;  // never below 0
};

struct Selection {
    // One region is shared by more intervals than any point outside it, and they are a
    // majority of the voters: the offset below is the one to take.
    bool found = false;
    // The most intervals that share a point, and how many separate regions that many share
    // (0 without samples). Two or more such regions are a tie: the servers split into equal
    // groups, and nothing is found.
    std::size_t shared = 0;
    std::size_t regions = 0;
    // With one such region, whether or not they are a majority: the samples whose intervals
    // hold all of it, in order; the others are falsetickers. With a tie or no samples every
    // sample is a falseticker.
    std::vector<std::size_t> truechimers;
    std::vector<std::size_t> falsetickers;
    std::int64_t lowNs = 0;  // that region
    std::int64_t highNs = 0;
    // The truechimers' offsets, each weighted by the inverse square of its error (the
    // tighter an interval, the more it counts), held within the region, and the error of
    // that combination.
    std::int64_t offsetNs = 0;
    std::int64_t errorNs = 0;

    bool Tie() const { return regions > 1; }
};

// The selection among the samples, a majority being more than half of `voters`: the servers
// the majority is counted over, those asked whether they answered or not (at least
// samples.size()).
Selection Select(const std::vector<Sample>& samples, std::size_t voters);
// The same with every server asked having answered.
inline Selection Select(const std::vector<Sample>& samples) { return Select(samples, samples.size()); }

// The offsets of the chosen samples combined as Select combines its truechimers, the result
// held within [lowNs, highNs]: the region where every chosen interval says the true offset
// lies. The chosen indexes must not be empty.
struct Combined {
    std::int64_t offsetNs = 0;
    std::int64_t errorNs = 0;
};
Combined Combine(const std::vector<Sample>& samples, const std::vector<std::size_t>& chosen, std::int64_t lowNs,
                 std::int64_t highNs);

// Whether the sample's interval and [lowNs, highNs] share a point.
bool Overlaps(const Sample& sample, std::int64_t lowNs, std::int64_t highNs);

}  // namespace clocksync
