// The NTS part of a program built without it: there is no NTS client to make.
#include "core/measure/NtsMeasurer.h"

namespace sources {

std::unique_ptr<NtsMeasurer> MakeNtsMeasurer() { return nullptr; }

bool NtsAvailable() { return false; }

void StartNts(const std::string&) {}

}  // namespace sources
