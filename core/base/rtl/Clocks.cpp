/*
 * Serves wall-clock and steady time in nanoseconds from std::chrono, through a seam that holds the
 * default source until another is installed.
 */
#include "core/base/rtl/Clocks.h"

#include <chrono>

namespace rtl {
namespace {

class SystemClocks : public ClockSource {
public:
    std::int64_t RealTimeNs() override {
        using namespace std::chrono;
        return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    }
    std::int64_t MonotonicNs() override {
        using namespace std::chrono;
        return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    }
    bool SharesSystemStamps() const override { return true; }
};

Seam<ClockSource> g_seam(SystemClockSource);

}  // namespace

ClockSource& SystemClockSource() {
    // Built on first use, so a static initialiser elsewhere can already ask for it.
    static SystemClocks clocks;
    return clocks;
}

Seam<ClockSource>& ClockSourceSeam() { return g_seam; }

}  // namespace rtl
