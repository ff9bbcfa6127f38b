/*
 * Works out the wait before the next periodic query from the last ask alone, which turning off and
 * on leaves in place.
 */
#include "app/PoliteSchedule.h"

namespace sarnovik {

void PoliteSchedule::TurnOn() {
    on_ = true;
    stoppedByKiss_ = false;
}

void PoliteSchedule::KissOfDeath() {
    if (on_) stoppedByKiss_ = true;
    on_ = false;
}

std::optional<std::int64_t> PoliteSchedule::DueInMs(std::int64_t nowMs) const {
    if (!on_) return std::nullopt;
    if (!lastAskedMs_) return 0;
    // Asked at 10,000 and read at 50,000, this leaves 24,000 ms.
    const std::int64_t due = *lastAskedMs_ + kIntervalMs - nowMs;
    return due > 0 ? due : 0;
}

}  // namespace sarnovik
