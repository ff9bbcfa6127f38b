// The system's time service, systemd-timedated, asked over the system bus through sd-bus.
// The bus is whatever DBUS_SYSTEM_BUS_ADDRESS names, else the system's own socket.
#include <systemd/sd-bus.h>

#include "clocksvc/ClockLinux.h"

namespace clocksvc {
namespace {

// Long enough for an administrator to type a password into the authentication agent.
constexpr std::uint64_t kServiceTimeoutUsec = 120ull * 1000 * 1000;

}  // namespace

ClockOutcome OutcomeOfTimeServiceError(const std::string& name) {
    if (name.empty()) return ClockOutcome::Set;
    if (name == "org.freedesktop.timedate1.AutomaticTimeSyncEnabled") return ClockOutcome::AutomaticSyncOn;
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
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return ClockOutcome::NoRight;  // no system bus
    // Lets polkit ask the administrator instead of refusing at once.
    sd_bus_set_allow_interactive_authorization(bus, 1);

    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ClockOutcome outcome = ClockOutcome::Refused;
    int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                                           "org.freedesktop.timedate1", "SetTime");
    if (r >= 0) r = sd_bus_message_append(call, "xbb", static_cast<std::int64_t>(usec), relative ? 1 : 0, 1);
    if (r >= 0) {
        r = sd_bus_call(bus, call, kServiceTimeoutUsec, &error, &reply);
        if (r >= 0) {
            outcome = ClockOutcome::Set;
        } else {
            outcome = error.name != nullptr ? OutcomeOfTimeServiceError(error.name) : ClockOutcome::Refused;
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return outcome;
}

}  // namespace clocksvc
