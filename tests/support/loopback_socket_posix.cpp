/*
 * Wraps the POSIX stream socket calls in the small set of functions with which tests play server
 * and client on loopback. A listener goes from a bound socket through Listen to Accept, while a
 * client connects at once or starts a connect and waits for it later. Setup calls throw on
 * failure; calls whose failure a test may want to look at return kNoSocket, a negative count or
 * false instead. A Wake pipe given to WaitReadable beside a socket lets another thread end the
 * wait.
 */
#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace timeserver::lo {
namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int Fd(Socket s) { return static_cast<int>(s); }

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

}  // namespace

SocketsUp::SocketsUp() = default;
SocketsUp::~SocketsUp() = default;

Socket BoundLoopback(std::uint16_t& port) {
    port = 0;
    return BoundLoopbackAt(kLoopbackAddress, port);
}

// The port goes in and comes out: 0 asks the kernel for a free one, and getsockname then reads
// back the number it picked.
Socket BoundLoopbackAt(std::uint32_t address, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    sockaddr_in any = Loopback(port);
    any.sin_addr.s_addr = htonl(address);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // close may overwrite errno, which Fail reads, so the bind error is carried across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("bind");
    }
    port = ntohs(bound.sin_port);
    return fd;
}

// Hands the error back rather than throwing, so a caller can carry on where IPv6 is not available;
// port is 0 on failure.
Socket TryBoundLoopbackV6(std::uint16_t& port, int& error) {
    error = 0;
    port = 0;
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_loopback;
    sockaddr_in6 bound{};
    socklen_t length = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    port = ntohs(bound.sin6_port);
    return fd;
}

void Listen(Socket listener) { ListenWithBacklog(listener, 64); }

void ListenWithBacklog(Socket listener, int backlog) {
    if (::listen(Fd(listener), backlog) != 0) Fail("listen");
}

Socket Accept(Socket listener) {
    const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

// send may take only part of the bytes: if 4 of 10 went out, the next pass sends 6 from offset 4.
// Any failure but an interruption ends the loop without telling the caller.
void SendAll(Socket connection, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a client that has gone away must not kill the test process.
        const ssize_t n = ::send(Fd(connection), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Makes one successful recv, so fewer than size bytes may come back. 0 means that the peer closed
// its side; on a negative result the reason is in errno.
long Receive(Socket connection, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(Fd(connection), data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

void Close(Socket s) { ::close(Fd(s)); }

void ResetAndClose(Socket s) {
    // Linger switched on with a time of zero makes close send a reset instead of the orderly end
    // of stream.
    const linger abortive{1, 0};
    ::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(Fd(s));
}

Wake::Wake() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) Fail("pipe2");
    read_ = ends[0];
    write_ = ends[1];
}

Wake::~Wake() {
    ::close(Fd(read_));
    ::close(Fd(write_));
}

void Wake::Signal() {
    const char stop = 1;
    while (::write(Fd(write_), &stop, 1) < 0 && errno == EINTR) {
    }
}

// The result is a bit set: 1 for a, 2 for b, 3 for both, 0 when the time ran out and -1 on
// failure.
int WaitReadable(Socket a, Socket b, int timeoutMs) {
    // poll skips a negative descriptor and leaves its revents at 0, so an absent b never sets its
    // bit.
    pollfd fds[2] = {{Fd(a), POLLIN, 0}, {b == kNoSocket ? -1 : Fd(b), POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    // A signal during the wait counts as nothing ready, so a 0 can come back before the time is
    // up.
    if (n < 0) return errno == EINTR ? 0 : -1;
    return (fds[0].revents != 0 ? 1 : 0) | (fds[1].revents != 0 ? 2 : 0);
}

namespace {

// A new socket with bind or connect applied to 127.0.0.1:port.
Socket NewSocketAt(std::uint16_t port, int& error, int (*call)(int, const sockaddr*, socklen_t)) {
    error = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    const sockaddr_in sa = Loopback(port);
    if (call(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

}  // namespace

Socket BindLoopbackTo(std::uint16_t port, int& error) { return NewSocketAt(port, error, ::bind); }

Socket ConnectLoopback(std::uint16_t port, int& error) { return NewSocketAt(port, error, ::connect); }

Socket StartConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kNoSocket;
    const sockaddr_in sa = Loopback(port);
    // On a non-blocking socket EINPROGRESS is the normal answer: the handshake goes on in the
    // background and WaitConnected picks up its result.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

bool WaitConnected(Socket s, int timeoutMs) {
    pollfd p{Fd(s), POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    // Writable only says that the attempt has ended. SO_ERROR tells how: 0 when connected,
    // otherwise the error, such as ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

int LastError() { return errno; }
bool IsRefused(int error) { return error == ECONNREFUSED; }
bool IsReset(int error) { return error == ECONNRESET; }

}  // namespace timeserver::lo
