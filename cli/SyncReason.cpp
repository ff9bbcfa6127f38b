/*
 * Maps a sync outcome to a fixed English text through one switch, with no state and no failure
 * path of its own.
 */
#include "cli/SyncReason.h"

#include "cli/CliReport.h"

namespace cli {

std::string NotSetReason(clocksync::Outcome outcome) {
    switch (outcome) {
        // The same text that main.cpp prints when a single server's answer has a count of zero.
        case clocksync::Outcome::NotAttempted:
            return kNoTimeMessage;
        case clocksync::Outcome::NoRight:
            return "this program has no right to change the system time "
                   "(Linux: run as root, from the sarnovik-sync service, or let the time service "
                   "ask an administrator; Windows: administrator rights)";
        case clocksync::Outcome::AutomaticSyncOn:
            return "automatic time synchronisation is on "
                   "(an administrator can turn it off with 'timedatectl set-ntp false')";
        case clocksync::Outcome::Refused:
            return "the system refused the new time";
        case clocksync::Outcome::Set:
            break;
    }
    // Set lands here too, since it has no reason to give.
    return "unknown";
}

}  // namespace cli
