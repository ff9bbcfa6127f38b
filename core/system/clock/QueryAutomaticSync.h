#pragma once
// Whether the system's own time service keeps the clock in step by itself. Only read, never
// changed. One query per system: automatic_sync_linux.cpp (systemd-timedated's NTP property
// on the system bus), automatic_sync_windows.cpp (the Windows Time service, W32Time).

namespace clocksvc {

enum class AutomaticSync {
    Unknown,  // the system could not tell: no time service, no bus, no answer within the bound
    Off,
    On,
};

// The bound of the whole query, connection included.
constexpr int kAutomaticSyncQueryTimeoutMs = 2000;

// Asks the system once, never interactively (nobody is asked for a password). It may wait
// up to kAutomaticSyncQueryTimeoutMs, so a window calls it off its own thread.
AutomaticSync QueryAutomaticSync();

}  // namespace clocksvc
