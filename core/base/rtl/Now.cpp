/*
 * Gives the local time through a replaceable clock, which by default is the system's own, built on
 * first use.
 */
#include "core/base/rtl/Now.h"

namespace rtl {
namespace {

struct SystemClock : LocalClock {
    TDateTime Now() override { return SystemLocalTime(); }
};

LocalClock& SystemLocalClock() {
    static SystemClock clock;
    return clock;
}

Seam<LocalClock> g_seam(SystemLocalClock);

}  // namespace

Seam<LocalClock>& LocalClockSeam() { return g_seam; }

TDateTime Now() { return g_seam.Get().Now(); }

}  // namespace rtl
