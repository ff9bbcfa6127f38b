#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "platform/net/ErrnoToWsa.h"
#include "platform/net/SocketApi.h"
#include "platform/net/WsaCodes.h"

namespace net::sock {
namespace {

int Fd(Handle handle) { return static_cast<int>(handle); }

std::int32_t LastError() { return WsaCodeFromErrno(errno); }

using Clock = std::chrono::steady_clock;

// Milliseconds left of a bound that started at 'start'; -1 for no limit.
int RemainingMs(std::int32_t timeoutMs, Clock::time_point start) {
    if (timeoutMs < 0) return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

// poll() for one socket that restarts after a signal with what is left of the bound.
// Returns 0 on success (revents filled, 0 when the bound ran out) or a code.
std::int32_t PollOne(int fd, short events, std::int32_t timeoutMs, short& revents) {
    const auto start = Clock::now();
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(timeoutMs, start));
        if (n >= 0) {
            revents = n == 0 ? 0 : p.revents;
            if (revents & POLLNVAL) return wsa::WSAENOTSOCK;
            return 0;
        }
        if (errno != EINTR) return LastError();
    }
}

sockaddr_in IPv4SocketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

// The outcome of a connect that is under way: wait for it, then read SO_ERROR.
std::int32_t FinishConnect(int fd, std::int32_t timeoutMs) {
    short revents = 0;
    if (const std::int32_t code = PollOne(fd, POLLOUT, timeoutMs, revents)) return code;
    if (revents == 0) return wsa::WSAETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
    return error == 0 ? 0 : WsaCodeFromErrno(error);
}

bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

// Nothing to start on POSIX. The one process-wide hazard, SIGPIPE on a write to a reset
// connection, cannot arise: the client never writes, and shutdown() raises no signal.
std::int32_t StartLayer(std::string& why) {
    why.clear();
    return 0;
}

void StopLayer() {}

std::int32_t OpenTcpIPv4(Handle& handle) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        handle = kInvalidHandle;
        return LastError();
    }
    handle = fd;
    return 0;
}

std::int32_t BindAnyIPv4(Handle handle) {
    const sockaddr_in any = IPv4SocketAddress(INADDR_ANY, 0);
    if (::bind(Fd(handle), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return LastError();
    }
    return 0;
}

std::int32_t ConnectIPv4(Handle handle, std::uint32_t address, std::uint16_t port, std::int32_t timeoutMs) {
    const int fd = Fd(handle);
    const sockaddr_in peer = IPv4SocketAddress(address, port);
    const auto* sa = reinterpret_cast<const sockaddr*>(&peer);
    if (timeoutMs <= 0) {
        if (::connect(fd, sa, sizeof peer) == 0) return 0;
        // Interrupted, the connect goes on in the background: wait for its outcome.
        if (errno == EINTR) return FinishConnect(fd, -1);
        return LastError();
    }
    if (!SetNonBlocking(fd, true)) return LastError();
    std::int32_t code = 0;
    if (::connect(fd, sa, sizeof peer) != 0) {
        code = (errno == EINPROGRESS || errno == EINTR) ? FinishConnect(fd, timeoutMs) : LastError();
    }
    if (!SetNonBlocking(fd, false) && code == 0) code = LastError();
    return code;
}

std::int32_t WaitReadable(Handle handle, std::int32_t timeoutMs, bool& ready) {
    short revents = 0;
    const std::int32_t code = PollOne(Fd(handle), POLLIN, timeoutMs, revents);
    ready = code == 0 && revents != 0;
    return code;
}

std::int32_t Receive(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received) {
    received = 0;
    for (;;) {
        const ssize_t n = ::recv(Fd(handle), data, capacity, 0);
        if (n >= 0) {
            received = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return LastError();
    }
}

void ShutdownSend(Handle handle) { ::shutdown(Fd(handle), SHUT_WR); }

void Close(Handle handle) { ::close(Fd(handle)); }

std::int32_t ResolveIPv4(const std::string& name, std::uint32_t& address) {
    // A name with a NUL in it cannot be looked up as written; never hand on a cut-off one.
    if (name.find('\0') != std::string::npos) return wsa::WSAHOST_NOT_FOUND;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* answers = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &answers);
    if (rc != 0) return WsaCodeFromResolverError(rc, errno);
    std::int32_t code = wsa::WSAHOST_NOT_FOUND;
    if (answers != nullptr && answers->ai_family == AF_INET && answers->ai_addr != nullptr) {
        sockaddr_in first{};
        std::memcpy(&first, answers->ai_addr, sizeof first);
        address = ntohl(first.sin_addr.s_addr);
        code = 0;
    }
    ::freeaddrinfo(answers);
    return code;
}

}  // namespace net::sock
