#include "cli/ProcessLimits.h"

namespace cli {

// Windows sets no per-process limit of sockets that a query could meet.
void RaiseOpenFileLimit() {}

std::size_t DescriptorsLeft() { return static_cast<std::size_t>(-1); }

}  // namespace cli
