#pragma once
// What the window's status line says when a sync left the clock alone.

#include <QString>

#include "clocksync/ClockSync.h"

// The status text for a sync that returned false without raising.
QString ClockNotSetText(clocksync::Outcome outcome);
