/*
 * Moves a process into fresh network and mount namespaces, where loopback is the one interface
 * brought up and host names come from files. RunIsolated forks, the child calls Isolate and then
 * body, and body's result travels back as the exit status. Inside Isolate the order matters:
 * unshare comes first, then the mounts are made private, and only then are files mounted over
 * /etc, so the parent's view stays as it was.
 */
#include "tests/support/NetworkIsolation.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nettest {
namespace {

// A new network namespace starts with lo down. The flags are read first and written back with
// IFF_UP added, so the others survive; the socket just carries the ioctl calls.
bool BringLoopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ok = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(s);
    return ok;
}

// Puts a host look-up order of "files" alone over the system's, in this mount namespace.
bool HostsFileOnly() {
    char path[] = "/tmp/sarnovik-nsswitch-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return false;
    static const char kConf[] = "hosts: files\n";
    const bool written = ::write(fd, kConf, sizeof kConf - 1) == static_cast<ssize_t>(sizeof kConf - 1);
    ::close(fd);
    const bool mounted = written && ::mount(path, "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);  // the bind mount keeps the file alive
    return mounted;
}

// Puts a file of the given text over path, in this mount namespace.
bool MountText(const char* path, const std::string& text) {
    char temp[] = "/tmp/sarnovik-etc-XXXXXX";
    const int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool mounted = written && ::mount(temp, path, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(temp);  // the bind mount keeps the file alive
    return mounted;
}

// A null hostsLines leaves /etc/hosts as it is. Nothing is rolled back on failure: the process may
// then be left half isolated.
bool Isolate(const std::string* hostsLines = nullptr) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
    // Keep our mounts to ourselves.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (hostsLines != nullptr &&
        !MountText("/etc/hosts", "127.0.0.1 localhost\n::1 ip6-localhost ip6-loopback\n" + *hostsLines + "\n")) {
        return false;
    }
    return HostsFileOnly() && BringLoopbackUp();
}

int RunIsolated(const std::function<int()>& body, const std::string* hostsLines);

}  // namespace

bool IsolateThisProcess() { return Isolate(); }

int RunWithoutNetwork(const std::function<int()>& body) { return RunIsolated(body, nullptr); }

int RunWithoutNetwork(const std::function<int()>& body, const std::string& hostsLines) {
    return RunIsolated(body, &hostsLines);
}

namespace {

int RunIsolated(const std::function<int()>& body, const std::string* hostsLines) {
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
    // and its own flush would print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = kIsolationUnavailable;
        if (Isolate(hostsLines)) {
            try {
                code = body();
            } catch (...) {
                code = 124;
            }
        }
        // _exit flushes no stdio buffers and runs no exit handlers inherited from the parent,
        // hence the flush by hand.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // An exit status keeps 8 bits, so a body that returns 256 reads as 0. A child killed by signal
    // 9 gives 128 + 9 = 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

}  // namespace nettest
