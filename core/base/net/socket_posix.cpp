// TCP sockets, the resolver and address texts on POSIX; errno is reported as its Windows
// Sockets code.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "core/base/net/ErrnoToWsa.h"
#include "core/base/net/SocketAddressOf.h"
#include "core/base/net/SocketApi.h"
#include "core/base/net/WsaCodes.h"

namespace net::sock {
namespace {

int Fd(Handle handle) { return static_cast<int>(handle); }

int Domain(IpFamily family) { return family == IpFamily::IPv6 ? AF_INET6 : AF_INET; }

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
// connection, cannot arise: every send passes MSG_NOSIGNAL, and shutdown() raises none.
std::int32_t StartLayer(std::string& why) {
    why.clear();
    return 0;
}

void StopLayer() {}

std::int32_t OpenTcp(IpFamily family, Handle& handle) {
    const int fd = ::socket(Domain(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        handle = kInvalidHandle;
        return LastError();
    }
    handle = fd;
    return 0;
}

std::int32_t BindAny(Handle handle, IpFamily family) {
    socklen_t length = 0;
    const sockaddr_storage any = SocketAddress(IpAddress{family, {}, 0}, 0, length);
    if (::bind(Fd(handle), reinterpret_cast<const sockaddr*>(&any), length) != 0) return LastError();
    return 0;
}

std::int32_t Connect(Handle handle, const IpAddress& address, std::uint16_t port, std::int32_t timeoutMs) {
    const int fd = Fd(handle);
    socklen_t length = 0;
    const sockaddr_storage peer = SocketAddress(address, port, length);
    const auto* sa = reinterpret_cast<const sockaddr*>(&peer);
    if (timeoutMs <= 0) {
        if (::connect(fd, sa, length) == 0) return 0;
        // Interrupted, the connect goes on in the background: wait for its outcome.
        if (errno == EINTR) return FinishConnect(fd, -1);
        return LastError();
    }
    if (!SetNonBlocking(fd, true)) return LastError();
    std::int32_t code = 0;
    if (::connect(fd, sa, length) != 0) {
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

std::int32_t WaitWritable(Handle handle, std::int32_t timeoutMs, bool& ready) {
    short revents = 0;
    const std::int32_t code = PollOne(Fd(handle), POLLOUT, timeoutMs, revents);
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

std::int32_t Send(Handle handle, const std::byte* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    for (;;) {
        // MSG_NOSIGNAL: a reset connection is an error code, not a SIGPIPE for the process.
        const ssize_t n = ::send(Fd(handle), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            sent = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return LastError();
    }
}

std::int32_t SetBlocking(Handle handle, bool blocking) {
    return SetNonBlocking(Fd(handle), !blocking) ? 0 : LastError();
}

void ShutdownSend(Handle handle) { ::shutdown(Fd(handle), SHUT_WR); }

void Close(Handle handle) { ::close(Fd(handle)); }

std::int32_t Resolve(const std::string& name, std::vector<IpAddress>& addresses) {
    addresses.clear();
    // A name with a NUL in it cannot be looked up as written; never hand on a cut-off one.
    if (name.find('\0') != std::string::npos) return wsa::WSAHOST_NOT_FOUND;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one answer per address, not one per socket type
    addrinfo* answers = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &answers);
    if (rc != 0) return WsaCodeFromResolverError(rc, errno);
    for (const addrinfo* a = answers; a != nullptr; a = a->ai_next) {
        if (a->ai_addr == nullptr) continue;
        IpAddress address;
        if (a->ai_family == AF_INET) {
            sockaddr_in sa{};
            std::memcpy(&sa, a->ai_addr, sizeof sa);
            std::memcpy(address.bytes.data(), &sa.sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            sockaddr_in6 sa{};
            std::memcpy(&sa, a->ai_addr, sizeof sa);
            address.family = IpFamily::IPv6;
            std::memcpy(address.bytes.data(), &sa.sin6_addr, 16);
            address.scopeId = sa.sin6_scope_id;
        } else {
            continue;
        }
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
    }
    ::freeaddrinfo(answers);
    return addresses.empty() ? wsa::WSAHOST_NOT_FOUND : 0;
}

bool ParseNumericIPv6(const std::string& text, IpAddress& address) {
    if (text.find(':') == std::string::npos || text.find('\0') != std::string::npos) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;  // never a look-up; takes a %zone too
    addrinfo* answers = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &answers) != 0) return false;
    bool ok = false;
    if (answers != nullptr && answers->ai_family == AF_INET6 && answers->ai_addr != nullptr) {
        sockaddr_in6 sa{};
        std::memcpy(&sa, answers->ai_addr, sizeof sa);
        address = IpAddress{};
        address.family = IpFamily::IPv6;
        std::memcpy(address.bytes.data(), &sa.sin6_addr, 16);
        address.scopeId = sa.sin6_scope_id;
        ok = true;
    }
    ::freeaddrinfo(answers);
    return ok;
}

std::string AddressText(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const int family = address.family == IpFamily::IPv6 ? AF_INET6 : AF_INET;
    if (::inet_ntop(family, address.bytes.data(), text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace net::sock
