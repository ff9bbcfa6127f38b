#pragma once
// How many file descriptors this process has open, for leak checks around a query.

#include <cstddef>

namespace timeserver {

// Entries of /proc/self/fd, not counting the one used to read it.
std::size_t OpenFdCount();

}  // namespace timeserver
