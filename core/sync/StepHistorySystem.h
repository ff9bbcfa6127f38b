#pragma once
// What StepHistory asks of the operating system, one file per system
// (step_history_linux.cpp, step_history_windows.cpp).

#include <string>

#include "core/sync/StepHistory.h"

namespace clocksync::system {

// The running boot: its id and its clock.
Boot ReadBoot();

// Puts text in place of the file at path at once (a new file beside it, renamed over it).
// Empty on success, else why not.
std::string ReplaceStateFile(const std::string& path, const std::string& text);

}  // namespace clocksync::system
