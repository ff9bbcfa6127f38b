#pragma once
// Which servers to believe when several were asked: the intersection rule of NTP's clock
// selection (Marzullo's algorithm). Each server's answer is an interval in which the true
// offset must lie; the largest group of intervals that share a point are the truechimers,
// the rest falsetickers; the offset is the truechimers' offsets combined. Free of any I/O.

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
    bool found = false;                     // some intervals share a point
    std::vector<std::size_t> truechimers;   // indexes into the samples, in order
    std::vector<std::size_t> falsetickers;  // the others, in order
    std::int64_t lowNs = 0;                 // the shared part of the truechimers' intervals
    std::int64_t highNs = 0;
    // The truechimers' offsets, each weighted by the inverse square of its error (the
    // tighter an interval, the more it counts), and the error of that combination.
    std::int64_t offsetNs = 0;
    std::int64_t errorNs = 0;
};

// The largest group of samples whose intervals share a point, allowing for the fewest
// falsetickers; with none shared by more than half of them, found is false and every sample
// is a falseticker. A truechimer's interval holds the point; a falseticker's does not.
Selection Select(const std::vector<Sample>& samples);

}  // namespace clocksync
