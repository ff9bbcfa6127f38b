/*
 * Supplies the clocks that a query reads: an atomic pointer names the installed source, and while
 * it is null, readers fall back to one shared object over the chrono clocks.
 */
#include "sntp/SntpClock.h"

#include <atomic>
#include <chrono>

namespace sntp {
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

std::atomic<ClockSource*> g_current{nullptr};

}  // namespace

ClockSource& SystemClockSource() {
    static SystemClocks clocks;
    return clocks;
}

ClockSource& CurrentClockSource() {
    ClockSource* installed = g_current.load();
    return installed != nullptr ? *installed : SystemClockSource();
}

// The exchange installs and remembers in one step; nested scopes must end in reverse order, and
// the source, held by pointer, must outlive its scope.
ScopedClockSource::ScopedClockSource(ClockSource& source) : previous_(g_current.exchange(&source)) {}

ScopedClockSource::~ScopedClockSource() { g_current.store(previous_); }

}  // namespace sntp
