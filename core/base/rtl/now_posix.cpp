#include <time.h>

#include "core/base/rtl/Now.h"

namespace rtl {

TDateTime SystemLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const auto ms = static_cast<unsigned>(ts.tv_nsec / 1000000);
    // A leap second shows as :60; hold it at :59 rather than refuse it.
    const unsigned second = local.tm_sec > 59 ? 59u : static_cast<unsigned>(local.tm_sec);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min), second, ms);
}

}  // namespace rtl
