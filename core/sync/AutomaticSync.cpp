/*
 * Translates the clock services' answer into the sync layer's own enum, asking afresh on each
 * call.
 */
#include "core/sync/AutomaticSync.h"

#include "core/system/clock/QueryAutomaticSync.h"

namespace clocksync {

AutomaticSync AutomaticSyncState() {
    switch (clocksvc::QueryAutomaticSync()) {
        case clocksvc::AutomaticSync::On:
            return AutomaticSync::On;
        case clocksvc::AutomaticSync::Off:
            return AutomaticSync::Off;
        case clocksvc::AutomaticSync::Unknown:
            break;
    }
    // Reached for Unknown and for any value outside the named enumerators.
    return AutomaticSync::Unknown;
}

}  // namespace clocksync
