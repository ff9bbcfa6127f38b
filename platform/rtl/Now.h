#pragma once
// The operating system's current local date and time, to the millisecond.

#include "platform/rtl/DateTime.h"

namespace rtl {

TDateTime Now();

}  // namespace rtl
