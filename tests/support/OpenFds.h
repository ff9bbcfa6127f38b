#pragma once
// How many file descriptors this process has open, for leak checks around a query.
// On Windows: how many handles it has open (open_fds_windows.cpp).

#include <cstddef>

namespace timeserver {

// Entries of /proc/self/fd, not counting the one used to read it.
std::size_t OpenFdCount();

}  // namespace timeserver
