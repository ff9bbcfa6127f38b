// The system's time service, systemd-timedated, asked over the system bus through sd-bus
// (SdBusLinux.h). The bus is whatever DBUS_SYSTEM_BUS_ADDRESS names, else the system's own
// socket.
#include <errno.h>

#include "core/system/clock/ClockLinux.h"
#include "core/system/clock/SdBusLinux.h"

namespace clocksvc {

ClockOutcome OutcomeOfTimeServiceError(const std::string& name) {
    if (name.empty()) return ClockOutcome::Set;
    if (name == "org.freedesktop.timedate1.AutomaticTimeSyncEnabled") return ClockOutcome::AutomaticSyncOn;
    if (name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.NoReply") {
        return ClockOutcome::ServiceDidNotAnswer;
    }
    // The right was not granted, or there is nobody to grant it.
    static const char* const kNoRight[] = {
        "org.freedesktop.DBus.Error.AccessDenied",        "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
        "org.freedesktop.PolicyKit1.Error.NotAuthorized", "org.freedesktop.PolicyKit1.Error.Cancelled",
        "org.freedesktop.DBus.Error.ServiceUnknown",      "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownObject",       "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownMethod",       "org.freedesktop.DBus.Error.FileNotFound",
        "org.freedesktop.DBus.Error.Disconnected",
    };
    for (const char* n : kNoRight) {
        if (name == n) return ClockOutcome::NoRight;
    }
    return ClockOutcome::Refused;
}

ClockOutcome TimeService::SetTime(std::int64_t usec, bool relative) {
    const SdBus* sd = LoadSdBus();
    if (sd == nullptr) return ClockOutcome::NoRight;  // no libsystemd: no time service to ask
    sd_bus* bus = nullptr;
    if (sd->openSystem(&bus) < 0) return ClockOutcome::NoRight;  // no system bus
    // Lets polkit ask the administrator instead of refusing at once.
    sd->allowInteractive(bus, 1);

    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ClockOutcome outcome = ClockOutcome::Refused;
    const std::int64_t microseconds = usec;
    const int relativeFlag = relative ? 1 : 0;
    const int interactive = 1;
    int r = sd->newMethodCall(bus, &call, kTimedateService, kTimedatePath, kTimedateService, "SetTime");
    if (r >= 0) r = sd->appendBasic(call, SD_BUS_TYPE_INT64, &microseconds);
    if (r >= 0) r = sd->appendBasic(call, SD_BUS_TYPE_BOOLEAN, &relativeFlag);
    if (r >= 0) r = sd->appendBasic(call, SD_BUS_TYPE_BOOLEAN, &interactive);
    if (r >= 0) {
        r = sd->call(bus, call, answerBoundUsec_, &error, &reply);
        if (r >= 0) {
            // SetTime returns nothing: anything else is not the service we meant to ask.
            const char* signature = sd->signature(reply, 1);
            outcome = signature != nullptr && signature[0] == '\0' ? ClockOutcome::Set
                                                                   : ClockOutcome::ServiceAnswerNotUnderstood;
        } else if (r == -ETIMEDOUT) {
            outcome = ClockOutcome::ServiceDidNotAnswer;
        } else {
            outcome = error.name != nullptr ? OutcomeOfTimeServiceError(error.name) : ClockOutcome::Refused;
        }
    }
    sd->errorFree(&error);
    sd->messageUnref(reply);
    sd->messageUnref(call);
    sd->flushCloseUnref(bus);
    return outcome;
}

}  // namespace clocksvc
