#include "cli/SyncReason.h"

#include "cli/CliReport.h"

namespace cli {

std::string NotSetReason(clocksvc::ClockOutcome outcome) {
    switch (outcome) {
        case clocksvc::ClockOutcome::NotAttempted:
            return kNoTimeMessage;
        case clocksvc::ClockOutcome::NoRight:
            return "this program has no right to change the system time "
                   "(Linux: run as root, from the sarnovik-sync service, or let the time service "
                   "ask an administrator; Windows: administrator rights)";
        case clocksvc::ClockOutcome::AutomaticSyncOn:
            return "automatic time synchronisation is on "
                   "(an administrator can turn it off with 'timedatectl set-ntp false')";
        case clocksvc::ClockOutcome::Refused:
            return "the system refused the new time";
        case clocksvc::ClockOutcome::Set:
            break;
    }
    return "unknown";
}

}  // namespace cli
