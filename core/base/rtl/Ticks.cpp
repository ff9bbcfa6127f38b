/*
 * Hands out the 32-bit tick count through a replaceable source; the default one, built on first
 * use, asks SystemTickCount each time.
 */
#include "core/base/rtl/Ticks.h"

namespace rtl {
namespace {

struct SystemTicks : TickSource {
    std::uint32_t Now() override { return SystemTickCount(); }
};

TickSource& SystemTickSource() {
    static SystemTicks source;
    return source;
}

Seam<TickSource> g_seam(SystemTickSource);

}  // namespace

Seam<TickSource>& TickSeam() { return g_seam; }

std::uint32_t GetTickCount() { return g_seam.Get().Now(); }

}  // namespace rtl
