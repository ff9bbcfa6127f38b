// chronyd as the tests' NTS server, and the certificates, on Linux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/NtsTestServers.h"

#ifndef SARNOVIK_TEST_SUPPORT_DIR
#error "SARNOVIK_TEST_SUPPORT_DIR must name tests/support"
#endif

namespace ntstest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// mkdtemp replaces the six X characters in place, so `pattern` holds the real path afterwards. The
// folder is created for its owner alone.
std::string MakeTempDir(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder for " + std::string(stem));
    return pattern;
}

// Runs a program to its end; its exit code, or -1. Output goes to logPath.
int Run(const std::vector<std::string>& argv, const std::string& logPath) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // O_CLOEXEC closes this descriptor at execv. The copies that dup2 makes on 1 and 2 do not
        // inherit the flag, so the program still writes to the log.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait; without the retry the child would be left unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A program ended by a signal has no exit code and gives -1. An execv that failed gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, so callers can add the result to a message
// without checking.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Searches PATH as a shell would, then /usr/sbin, which is often missing from an ordinary user's
// PATH although daemons are installed there.
bool OnPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return ::access((std::string("/usr/sbin/") + tool).c_str(), X_OK) == 0;
}

// A port that is free for TCP and UDP on 127.0.0.1 and ::1 just now.
std::uint16_t FreePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Binding to port 0 lets the kernel pick a candidate; getsockname then tells which one it
        // was.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
        ::close(probe);
        const std::uint16_t port = ntohs(a.sin_port);
        bool free = port != 0;
        // The candidate was free for TCP over IPv4 alone, so all four pairs of protocol and
        // address family are tried. One failure rejects it and the outer loop asks for another.
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            const int s4 = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
            a.sin_port = htons(port);
            // `free` comes first, so after one failure the later binds are skipped, while their
            // sockets are still opened and closed.
            free = free && ::bind(s4, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s4);
            const int s6 = ::socket(AF_INET6, type | SOCK_CLOEXEC, 0);
            sockaddr_in6 b{};
            b.sin6_family = AF_INET6;
            b.sin6_addr = in6addr_loopback;
            b.sin6_port = htons(port);
            free = free && ::bind(s6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
            ::close(s6);
        }
        // All probe sockets are closed by now, so the port is not reserved. The constructor's
        // repeated starts cover the gap until chronyd binds it.
        if (free) return port;
    }
    throw std::runtime_error("no free loopback port for chronyd");
}

// A completed connection shows that something listens on the port. No TLS is spoken and the
// connection is closed at once.
bool TcpAnswers(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A plain NTP request answered by a synchronised server (leap not 3, stratum 1..15).
bool NtpAnswers(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::array<std::uint8_t, 48> request{};
    request[0] = 0x23;  // version 4, client
    request[47] = 1;    // a transmit time that is not zero
    bool ok = false;
    // Connecting a UDP socket sends nothing. It fixes the peer, so datagrams from other addresses
    // are not delivered here.
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        pollfd p{s, POLLIN, 0};
        std::array<std::uint8_t, 512> answer{};
        // A lost or missing answer costs at most 200 ms; Start() then asks again in its next
        // round.
        if (::poll(&p, 1, 200) == 1) {
            const ssize_t n = ::recv(s, answer.data(), answer.size(), 0);
            // The leap indicator is the top two bits of the first byte: 0x24 >> 6 is 0 and passes,
            // 0xE4 >> 6 is 3 and means not synchronised. An answer shorter than the 48-byte header
            // is refused before its fields count.
            ok = n >= 48 && (answer[0] >> 6) != 3 && answer[1] >= 1 && answer[1] <= 15;
        }
    }
    ::close(s);
    return ok;
}

// Held as a static object, so the folder with the certificates goes when the process exits
// normally. The error_code form of remove_all keeps the destructor from throwing.
struct CertFolder {
    std::string dir;
    ~CertFolder() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
};

}  // namespace

// A folder named by the environment wins and is not deleted here. Otherwise the certificates are
// made on the first call and shared by later ones; the mutex keeps two threads from making them at
// the same time.
const std::string& CertificateDir() {
    static std::mutex mutex;
    static CertFolder made;
    static std::string named;
    std::lock_guard lock(mutex);
    if (const char* given = std::getenv("SARNOVIK_NTS_CERT_DIR"); given != nullptr && *given != '\0') {
        named = given;
        return named;
    }
    if (!made.dir.empty()) return made.dir;
    if (!OnPath("openssl")) throw std::runtime_error("openssl is missing: scripts/install-deps.sh nts");
    if (!OnPath("faketime")) throw std::runtime_error("faketime is missing: scripts/install-deps.sh nts");
    const std::string dir = MakeTempDir("sarnovik-nts-certs");
    ::chmod(dir.c_str(), 0755);  // chronyd reads the certificate after it has dropped root
    const std::string log = dir + "/nts-certs.log";
    if (Run({"/bin/bash", SARNOVIK_TEST_SUPPORT_DIR "/nts-certs.sh", dir}, log) != 0) {
        // The log lies inside the folder, so it is read before the folder is removed.
        const std::string why = ReadFile(log);
        fs::remove_all(dir);
        throw std::runtime_error("the test certificates could not be made: " + why);
    }
    // Stored after the script has succeeded: a failed attempt leaves the field empty and the next
    // call tries again.
    made.dir = dir;
    return made.dir;
}

// Checks the tools first, so that a missing one is named instead of showing up as a server that
// does not answer. It returns once Start() has seen both ports answer.
ChronyNtsServer::ChronyNtsServer(const std::string& offset) {
    if (!OnPath("chronyd")) {
        throw std::runtime_error("chronyd is missing: the NTS tests need chrony (scripts/install-deps.sh nts)");
    }
    if (!offset.empty() && !OnPath("faketime")) {
        throw std::runtime_error("faketime is missing: the NTS tests need it (scripts/install-deps.sh nts)");
    }
    if (!OnPath("capsh")) throw std::runtime_error("capsh is missing (libcap2-bin)");
    endpoints_.caFile = CertificatePem("server");
    std::string why;
    // A port found free can be taken before chronyd binds it: then once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A constructor that throws gets no destructor call, so a failed start is cleaned up by
        // Stop() here. `why` keeps the reason of the last attempt.
        if (Start(offset, why)) return;
        Stop();
    }
    throw std::runtime_error("chronyd did not come up as an NTS server: " + why);
}

ChronyNtsServer::~ChronyNtsServer() { Stop(); }

// The log is readable while the run's folder exists; after Stop() has cleared dir_ the result is
// empty.
std::string ChronyNtsServer::Log() const { return dir_.empty() ? std::string() : ReadFile(dir_ + "/chronyd.log"); }

// Starts the server script in its own process group and waits until both services answer. On
// false, `why` is filled in and the folder, and possibly the process, are left for Stop().
bool ChronyNtsServer::Start(const std::string& offset, std::string& why) {
    dir_ = MakeTempDir("sarnovik-chronyd");
    endpoints_.ntpPort = FreePort();
    // FreePort() holds nothing open, so two calls can return the same number.
    do {
        endpoints_.kePort = FreePort();
    } while (endpoints_.kePort == endpoints_.ntpPort);
    const std::string log = dir_ + "/chronyd.log";
    // Built before the fork, so certificates are made, and any exception is thrown, in the parent.
    std::vector<std::string> argv = {"/bin/bash",
                                     SARNOVIK_TEST_SUPPORT_DIR "/nts-chronyd.sh",
                                     dir_,
                                     std::to_string(endpoints_.ntpPort),
                                     std::to_string(endpoints_.kePort),
                                     CertificateDir()};
    if (!offset.empty()) argv.push_back(offset);

    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);  // chronyd and its helpers are stopped as one group
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0) ::dup2(in, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // Parent and child both set the group, so it exists whichever of them runs first. Stop()
    // relies on it when it signals -pid_.
    pid_ = pid;

    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the script still runs. Getting the pid back means
        // it has ended and been reaped, so pid_ is cleared and Stop() will not signal a number
        // that may be reused.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = "it stopped at once: " + ReadFile(log);
            return false;
        }
        // The TCP check comes first because it is quick, while the NTP check may wait 200 ms. A
        // server that listens but is not yet synchronised fails the second one and is polled
        // again.
        if (TcpAnswers(endpoints_.kePort) && NtpAnswers(endpoints_.ntpPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "its ports did not answer within 15 s: " + ReadFile(log);
    return false;
}

// Ends the group, then deletes its folder. Both fields are reset, which makes a second call, such
// as the destructor's, do nothing.
void ChronyNtsServer::Stop() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        // SIGTERM gets 5 s to work, polled every 20 ms, so a quick exit does not cost the full
        // time.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        bool reaped = false;
        while (Clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // SIGKILL cannot be ignored, so the blocking wait that follows is for a process that is
        // bound to end.
        if (!reaped) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        // Removed after the process has been reaped, since it logs into this folder.
        fs::remove_all(dir_, ignored);
        dir_.clear();
    }
}

}  // namespace ntstest
