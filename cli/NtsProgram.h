#pragma once
// NTS needs OpenSSL, and loading it costs more than a whole Time Protocol query. So on
// Linux sarnovik-cli is built without NTS and hands a command line that asks an NTS
// server to sarnovik-cli-nts, the same program built with it, which lives beside it in the
// build tree and under libexec when installed. Windows has a single program with NTS in.

#include <string>

namespace cli {

// Runs the program with NTS in place of this one, with the same arguments; returns only
// when it could not be started, with the reason.
std::string ExecNtsProgram(char** argv);

}  // namespace cli
