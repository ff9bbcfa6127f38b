#pragma once
// The process's limits that asking many hosts at once runs into: open descriptors (one
// socket and what the resolver opens per query) and threads. One file per system.

#include <cstddef>

namespace cli {

// Raises the soft limit of open descriptors to the hard limit, as servers do at start, so
// that --jobs can be as large as the system allows. Nothing where there is no such limit.
void RaiseOpenFileLimit();

// How many more descriptors this process may open now (the soft limit less those open),
// or a large number where the system sets no such limit.
std::size_t DescriptorsLeft();

}  // namespace cli
