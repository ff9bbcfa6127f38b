// The boot and the state file on Linux.
#include "core/sync/StepHistorySystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/base/rtl/PrintableText.h"

namespace clocksync::system {
namespace {

constexpr const char* kBootIdFile = "/proc/sys/kernel/random/boot_id";

std::string Why(const std::string& what, int error) { return what + " (" + std::strerror(error) + ")"; }

}  // namespace

Boot ReadBoot() {
    Boot boot;
    // CLOCK_BOOTTIME, not CLOCK_MONOTONIC: the monotonic clock stands still while the machine
    // is suspended, but the real-time clock goes on (the kernel sets it from the hardware
    // clock on resume) and drifts meanwhile; the drift allowed since a set must count that
    // time too.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        boot.clockNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    std::ifstream in(kBootIdFile);
    std::string id;
    if (in >> id && !id.empty() && id.size() <= 64) {
        boot.id = id;
    } else {
        boot.id = "none";
        boot.problem = std::string("cannot read ") + kBootIdFile;
    }
    return boot;
}

FileRead ReadStateFile(const std::string& path, std::size_t limit, std::string& text, std::string& why) {
    // O_NONBLOCK: a FIFO put there is opened and read without waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::NotThere;
        why = Why("cannot be read", errno);
        return FileRead::Failed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = "is not a file";
        return FileRead::Failed;
    }
    text.assign(limit + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = Why("cannot be read", errno);
            close(fd);
            return FileRead::Failed;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    text.resize(done);
    return FileRead::Read;
}

std::string ReplaceStateFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with O_CREAT | O_EXCL: a link of that name is never followed.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Why("cannot create a file beside " + rtl::PrintableText(path), errno);
    // Readable by all, whatever the umask (a service's is often 077): it holds nothing secret.
    bool written = fchmod(fd, 0644) == 0;
    int error = errno;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written && fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        return Why("cannot write " + rtl::PrintableText(temporary), error);
    }
    // rename replaces path itself, a link there included, and never writes through it.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        return Why("cannot replace " + rtl::PrintableText(path), error);
    }
    // The rename itself on the disk, so that a crash leaves the old file or the new one.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

}  // namespace clocksync::system
