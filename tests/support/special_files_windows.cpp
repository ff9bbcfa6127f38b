#include "tests/support/SpecialFiles.h"

namespace filetest {

// A named pipe lives under \\.\pipe\, never in a folder of the file system.
bool MakeFifo(const std::string&) { return false; }

void ReleaseFifo(const std::string&) {}

}  // namespace filetest
