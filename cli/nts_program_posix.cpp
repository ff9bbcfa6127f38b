#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "cli/NtsProgram.h"

namespace cli {

namespace {

constexpr const char* kProgramName = "sarnovik-cli-nts";
// Set to the process's id just before the hand-over. An exec keeps the id, so a program
// that finds its own id there was started by the hand-over itself: it is a build without NTS
// in the place of sarnovik-cli-nts and must not hand over again. A value inherited from
// elsewhere names another process and means nothing.
constexpr const char* kHandOverMark = "SARNOVIK_NTS_HANDOVER";

// This program as the kernel knows it (not argv[0], which the caller chooses).
std::string OwnPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether path is this very program's file (a link to it, or the same file under two names).
bool IsThisProgram(const std::string& path) {
    struct stat own {
    }, other{};
    return stat("/proc/self/exe", &own) == 0 && stat(path.c_str(), &other) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

}  // namespace

std::string ExecNtsProgram(char** argv) {
    const std::string self = OwnPath();
    const std::string pid = std::to_string(getpid());
    if (const char* mark = getenv(kHandOverMark); mark != nullptr && pid == mark) {
        return "NTS is not available: " + (self.empty() ? std::string(kProgramName) : self) +
               " was started to ask with NTS but is itself a build without NTS";
    }
    const std::string candidates[] = {
        self.empty() ? std::string() : FolderOf(self) + "/" + kProgramName,
        std::string(SARNOVIK_LIBEXEC_DIR) + "/" + kProgramName,
    };
    std::string tried;
    std::string itself;  // a candidate that is this program: a build without NTS under the other's name
    int lastError = ENOENT;
    for (const std::string& path : candidates) {
        if (path.empty()) continue;
        tried += (tried.empty() ? "" : ", ") + path;
        if (IsThisProgram(path)) {
            itself = path;
            continue;
        }
        setenv(kHandOverMark, pid.c_str(), 1);
        argv[0] = const_cast<char*>(kProgramName);
        execv(path.c_str(), argv);
        // Only reached when it did not start; a missing file says less than any other cause.
        if (lastError == ENOENT) lastError = errno;
    }
    unsetenv(kHandOverMark);
    if (!itself.empty() && lastError == ENOENT) {
        return "NTS is not available: " + itself + " is this program itself, a build without NTS";
    }
    return "NTS is not available: " + std::string(kProgramName) + " could not be started (" + tried +
           "): " + std::strerror(lastError);
}

}  // namespace cli
