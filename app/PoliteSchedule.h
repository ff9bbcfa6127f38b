#pragma once
// When the history's "每 64 秒测量一次" may ask the server again: never sooner than 64 s
// after the window last asked (a press of the user's counts too), and never again after a
// kiss-o'-death until it is turned on anew. Free of any toolkit; times are milliseconds on
// a steady clock.

#include <cstdint>
#include <optional>

namespace sarnovik {

class PoliteSchedule {
public:
    static constexpr std::int64_t kIntervalMs = 64'000;

    void TurnOn();
    void TurnOff() { on_ = false; }
    bool On() const { return on_; }
    // The window asked a server at nowMs.
    void Asked(std::int64_t nowMs) { lastAskedMs_ = nowMs; }
    // A server answered with a kiss-o'-death: no more asking until turned on again.
    void KissOfDeath();
    bool StoppedByKissOfDeath() const { return stoppedByKiss_; }
    // Milliseconds until the next query is due (0: now); nothing while off.
    std::optional<std::int64_t> DueInMs(std::int64_t nowMs) const;

private:
    bool on_ = false;
    bool stoppedByKiss_ = false;
    std::optional<std::int64_t> lastAskedMs_;
};

}  // namespace sarnovik
