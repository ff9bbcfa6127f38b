#include "core/system/clock/SetLocalClock.h"

namespace clocksvc {
namespace {

// The system's back end unless a test installs a fake.
rtl::Seam<ClockBackEnd> g_seam(SystemClockBackEnd);

}  // namespace

rtl::Seam<ClockBackEnd>& ClockBackEndSeam() { return g_seam; }

ClockOutcome SetLocalClock(const ClockTarget& target) {
    try {
        return g_seam.Get().SetClock(target);
    } catch (...) {
        // A back end that throws (out of memory, say) has set nothing it could report.
        return ClockOutcome::Refused;
    }
}

ClockOutcome StepClock(std::int64_t deltaMicroseconds, const std::string& server) {
    try {
        return g_seam.Get().StepClock(deltaMicroseconds, server);
    } catch (...) {
        return ClockOutcome::Refused;
    }
}

}  // namespace clocksvc
