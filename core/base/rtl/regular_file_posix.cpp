// A regular file read on POSIX systems: open(2) with O_NONBLOCK, so that a FIFO without a
// writer does not hold the open, then fstat(2) on what was opened (no race with a rename).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/base/rtl/BoundedRead.h"
#include "core/base/rtl/RegularFile.h"

namespace rtl {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// The system's words for an errno as a clause: "no such file or directory".
std::string Words(int code) {
    std::string words = std::strerror(code);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    RegularFileRead r;
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        r.why = Words(errno);
        return r;
    }
    struct stat about {};
    if (::fstat(file.fd, &about) != 0) {
        r.why = Words(errno);
        return r;
    }
    if (!S_ISREG(about.st_mode)) {
        r.why = std::string("it is ") + KindOf(about.st_mode) + ", not a regular file";
        return r;
    }
    return ReadWithin(static_cast<unsigned long long>(about.st_size), maxBytes,
                      [&](char* into, std::size_t room, std::string& why) -> long long {
                          for (;;) {
                              const ssize_t n = ::read(file.fd, into, room);
                              if (n >= 0) return n;
                              if (errno == EINTR) continue;
                              why = Words(errno);
                              return -1;
                          }
                      });
}

}  // namespace rtl
