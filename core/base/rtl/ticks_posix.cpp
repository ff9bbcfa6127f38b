#include <time.h>

#include "core/base/rtl/Ticks.h"

namespace rtl {

std::uint32_t SystemTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // keeps the low 32 bits: wraps like GetTickCount
}

}  // namespace rtl
