#pragma once
// What StepHistory asks of the operating system, one file per system
// (step_history_linux.cpp, step_history_windows.cpp).

#include <cstddef>
#include <string>

#include "core/sync/StepHistory.h"

namespace clocksync::system {

// The running boot: its id and its clock.
Boot ReadBoot();

// Reads the file at path, at most limit + 1 bytes of it, without ever waiting on it (a FIFO
// there is no file).
enum class FileRead {
    Read,      // text holds what was read
    NotThere,  // no such file: the first run
    Failed,    // why says why, in a few words: "is not a file", "cannot be read (...)"
};
FileRead ReadStateFile(const std::string& path, std::size_t limit, std::string& text, std::string& why);

// Puts text in place of the file at path at once (a new file beside it, renamed over it).
// Empty on success, else why not.
std::string ReplaceStateFile(const std::string& path, const std::string& text);

}  // namespace clocksync::system
