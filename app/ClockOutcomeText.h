#pragma once
// What the window's status line says about the clock: a sync that left it alone, and at
// start whether the system keeps it in step by itself.

#include <QString>

#include "core/sync/AutomaticSync.h"
#include "core/sync/ClockSync.h"

// The status text for a sync that returned false without raising.
QString ClockNotSetText(clocksync::Outcome outcome);

// The status text at start; empty when the system could not tell.
QString AutomaticSyncText(clocksync::AutomaticSync state);
