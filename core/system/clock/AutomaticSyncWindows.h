#pragma once
// The Windows side of AutomaticSync: what the Windows Time service (W32Time) is set to do.
// "Set the time automatically" in the system's settings writes the service's Type (NoSync
// when off); a disabled service syncs nothing whatever its Type says.

#include <string>

#include "core/system/clock/QueryAutomaticSync.h"

namespace clocksvc {

struct W32TimeSettings {
    bool serviceFound = false;  // the service is installed
    bool disabled = false;      // its start type is "disabled"
    bool typeRead = false;      // Parameters\Type was read
    std::wstring type;          // "NTP", "NT5DS", "AllSync" or "NoSync"
};

// On when the service may run and its Type names a source; Off when it is disabled or its
// Type is NoSync; Unknown when it is not installed or its settings cannot be read.
AutomaticSync AutomaticSyncOf(const W32TimeSettings& settings);

}  // namespace clocksvc
