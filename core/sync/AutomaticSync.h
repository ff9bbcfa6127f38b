#pragma once
// Whether the system keeps its clock in step by itself, as the front ends report it: the
// sync layer's own word for the clock services' answer, so that a front end learns it
// without reaching the clock setter.

namespace clocksync {

enum class AutomaticSync {
    Unknown,  // the system could not tell (no time service, no answer within the bound)
    Off,
    On,
};

// Asks the system's time service once, never interactively, bounded by a few seconds
// (clocksvc::kAutomaticSyncQueryTimeoutMs). A window calls it off its own thread.
AutomaticSync AutomaticSyncState();

}  // namespace clocksync
