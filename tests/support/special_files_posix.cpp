/*
 * Makes FIFOs for tests and frees a reader blocked in opening one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/SpecialFiles.h"

namespace filetest {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

void ReleaseFifo(const std::string& path) {
    // Without a reader, O_NONBLOCK makes this fail at once instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

}  // namespace filetest
