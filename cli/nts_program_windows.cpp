#include "cli/NtsProgram.h"

namespace cli {

// The Windows program is built with NTS: it never hands over.
std::string ExecNtsProgram(char**) { return "NTS is not available in this build"; }

}  // namespace cli
