/*
 * Gives the milliseconds since Windows started, wrapping after about 49.7 days.
 */
#include <windows.h>

#include "core/base/rtl/Ticks.h"

namespace rtl {

std::uint32_t SystemTickCount() { return ::GetTickCount(); }

}  // namespace rtl
