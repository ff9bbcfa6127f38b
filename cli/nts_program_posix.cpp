#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "cli/NtsProgram.h"

namespace cli {

namespace {

constexpr const char* kProgramName = "sarnovik-cli-nts";

// The folder this program was started from, as the kernel knows it (not argv[0], which
// the caller chooses).
std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::string ExecNtsProgram(char** argv) {
    const std::string candidates[] = {
        OwnFolder().empty() ? std::string() : OwnFolder() + "/" + kProgramName,
        std::string(SARNOVIK_LIBEXEC_DIR) + "/" + kProgramName,
    };
    std::string tried;
    int lastError = ENOENT;
    for (const std::string& path : candidates) {
        if (path.empty()) continue;
        argv[0] = const_cast<char*>(kProgramName);
        execv(path.c_str(), argv);
        // Only reached when it did not start; a missing file says less than any other cause.
        if (lastError == ENOENT) lastError = errno;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    return "NTS is not available: " + std::string(kProgramName) + " could not be started (" + tried +
           "): " + std::strerror(lastError);
}

}  // namespace cli
