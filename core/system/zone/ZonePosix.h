#pragma once
// The POSIX zone query behind SystemZoneSource(), open to tests at a chosen instant.

#include <cstdint>
#include <ctime>

#include "core/system/zone/LocalUtcOffset.h"

namespace clocksvc {

// The system zone (honouring TZ, re-read on every call) as it stands at `when`: fills the
// record and returns the state. Bias is minus the standard-time offset in minutes; the
// state is Unknown when the zone changes neither to nor from daylight time in
// that local year, and Invalid when the instant cannot be converted.
ZoneState QuerySystemZoneAt(std::time_t when, TimeZoneRecord& record);

}  // namespace clocksvc
