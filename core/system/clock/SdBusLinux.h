#pragma once
// The sd-bus calls of the clock services, from libsystemd opened at run time rather than
// linked: loading it (and what it pulls in) costs more than a whole query, and a program
// that never talks to the time service never loads it.

#include <systemd/sd-bus.h>

namespace clocksvc {

struct SdBus {
    decltype(&sd_bus_open_system) openSystem = nullptr;
    decltype(&sd_bus_set_allow_interactive_authorization) allowInteractive = nullptr;
    decltype(&sd_bus_message_new_method_call) newMethodCall = nullptr;
    decltype(&sd_bus_message_append_basic) appendBasic = nullptr;
    decltype(&sd_bus_call) call = nullptr;
    decltype(&sd_bus_call_async) callAsync = nullptr;
    decltype(&sd_bus_process) process = nullptr;
    decltype(&sd_bus_wait) wait = nullptr;
    decltype(&sd_bus_message_enter_container) enterContainer = nullptr;
    decltype(&sd_bus_message_read_basic) readBasic = nullptr;
    decltype(&sd_bus_message_get_signature) signature = nullptr;
    decltype(&sd_bus_error_free) errorFree = nullptr;
    decltype(&sd_bus_message_unref) messageUnref = nullptr;
    decltype(&sd_bus_flush_close_unref) flushCloseUnref = nullptr;
    decltype(&sd_bus_close) close = nullptr;
    decltype(&sd_bus_unref) unref = nullptr;
    bool loaded = false;
};

// Opened once and kept for the life of the process; nullptr when libsystemd is missing.
const SdBus* LoadSdBus();

// The time service's name and object on the system bus.
inline constexpr const char* kTimedateService = "org.freedesktop.timedate1";
inline constexpr const char* kTimedatePath = "/org/freedesktop/timedate1";

}  // namespace clocksvc
