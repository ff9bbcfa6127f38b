/*
 * Supplies the Windows tick count; the leading :: avoids rtl::GetTickCount, which would recurse
 * through the seam.
 */
#include <windows.h>

#include "platform/rtl/Ticks.h"

namespace rtl {

std::uint32_t SystemTickCount() { return ::GetTickCount(); }

}  // namespace rtl
