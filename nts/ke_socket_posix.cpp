// The key exchange's TCP socket on POSIX sockets; errno is reported as its Windows
// Sockets code.
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nts/KeSocket.h"
#include "platform/net/ErrnoToWsa.h"
#include "platform/net/SocketAddressOf.h"

namespace nts::kesys {
namespace {

int Fd(net::sock::Handle handle) { return static_cast<int>(handle); }

std::int32_t LastError() { return net::WsaCodeFromErrno(errno); }

}  // namespace

std::int32_t OpenStream(net::sock::IpFamily family, net::sock::Handle& handle) {
    const int domain = family == net::sock::IpFamily::IPv6 ? AF_INET6 : AF_INET;
    const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) return LastError();
    // The exchange is a few small records each way: Nagle's wait for an acknowledgement
    // would hold the request behind the handshake's last flight for a delayed ACK (40 ms).
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    handle = fd;
    return 0;
}

std::int32_t StartConnect(net::sock::Handle handle, const net::sock::IpAddress& address, std::uint16_t port,
                          bool& done) {
    socklen_t length = 0;
    const sockaddr_storage peer = net::sock::SocketAddress(address, port, length);
    done = false;
    if (::connect(Fd(handle), reinterpret_cast<const sockaddr*>(&peer), length) == 0) {
        done = true;
        return 0;
    }
    // Interrupted or not, the connect goes on in the background.
    if (errno == EINPROGRESS || errno == EINTR) return 0;
    return LastError();
}

std::int32_t Wait(net::sock::Handle handle, bool forWrite, std::int32_t timeoutMs, bool& ready) {
    ready = false;
    pollfd p{};
    p.fd = Fd(handle);
    p.events = forWrite ? POLLOUT : POLLIN;
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;  // the caller's bound is what counts; a short wait is fine
        if (n < 0) return LastError();
        // An error or hang-up counts as ready: the next call on the socket reports it.
        ready = n > 0;
        return 0;
    }
}

std::int32_t ConnectOutcome(net::sock::Handle handle) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
    return error == 0 ? 0 : net::WsaCodeFromErrno(error);
}

std::int32_t Receive(net::sock::Handle handle, std::uint8_t* data, std::size_t capacity, std::size_t& received) {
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

std::int32_t Send(net::sock::Handle handle, const std::uint8_t* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    for (;;) {
        // MSG_NOSIGNAL: a server that has gone away must not stop the process with SIGPIPE.
        const ssize_t n = ::send(Fd(handle), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            sent = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return LastError();
    }
}

void CloseStream(net::sock::Handle handle) { ::close(Fd(handle)); }

}  // namespace nts::kesys
