/*
 * Does the stream socket work of the tests through Winsock, which has to be started by a SocketsUp
 * before any other call here can succeed. Errors come from WSAGetLastError instead of errno, and
 * waiting is done with select, which accepts sockets only. For that reason Wake is a connected
 * socket pair, built with this file's own listen, connect and accept functions, and WaitReadable
 * can watch its read end beside a normal socket.
 */
#include "tests/support/LoopbackSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <system_error>

namespace timeserver::lo {
namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(::WSAGetLastError(), std::system_category(), what); }

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

SOCKET NewSocket() {
    // Not inherited, as SOCK_CLOEXEC on POSIX.
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

// WSAStartup returns its error code directly, and WSAGetLastError cannot be relied on before it
// has succeeded, so Fail is not used here.
SocketsUp::SocketsUp() {
    WSADATA data{};
    if (const int code = ::WSAStartup(MAKEWORD(2, 2), &data)) {
        throw std::system_error(code, std::system_category(), "WSAStartup");
    }
}

// Winsock counts its startups, so several SocketsUp objects may overlap. The last cleanup ends
// socket use for the process, so an object that holds sockets needs its SocketsUp to outlive them.
SocketsUp::~SocketsUp() { ::WSACleanup(); }

Socket BoundLoopback(std::uint16_t& port) {
    port = 0;
    return BoundLoopbackAt(kLoopbackAddress, port);
}

// With port 0 the system chooses, and the caller learns the number from getsockname; any other
// value asks for exactly that port.
Socket BoundLoopbackAt(std::uint32_t address, std::uint16_t& port) {
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) Fail("socket");
    sockaddr_in any = Loopback(port);
    any.sin_addr.s_addr = htonl(address);
    sockaddr_in bound{};
    int length = sizeof bound;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // closesocket can replace the thread's last error, so the code is saved and put back for
        // Fail to report.
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        Fail("bind");
    }
    port = ntohs(bound.sin_port);
    return static_cast<Socket>(s);
}

// A failure comes back as kNoSocket with the Winsock code in error, and port is then 0.
Socket TryBoundLoopbackV6(std::uint16_t& port, int& error) {
    error = 0;
    port = 0;
    const SOCKET s =
        ::WSASocketW(AF_INET6, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = ::WSAGetLastError();
        return kNoSocket;
    }
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_loopback;
    sockaddr_in6 bound{};
    int length = sizeof bound;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = ::WSAGetLastError();
        ::closesocket(s);
        return kNoSocket;
    }
    port = ntohs(bound.sin6_port);
    return static_cast<Socket>(s);
}

void Listen(Socket listener) { ListenWithBacklog(listener, 64); }

void ListenWithBacklog(Socket listener, int backlog) {
    if (::listen(S(listener), backlog) != 0) Fail("listen");
}

// accept takes no creation flags, so inheritance is switched off on the new handle afterwards, to
// match what NewSocket asks for at creation.
Socket Accept(Socket listener) {
    const SOCKET s = ::accept(S(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<Socket>(s);
}

// Repeats until every byte has been handed over, moving on by what each send took. A connection
// that fails midway just ends the loop, with nothing thrown or returned.
void SendAll(Socket connection, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ::send(S(connection), reinterpret_cast<const char*>(bytes.data() + sent),
                             static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

long Receive(Socket connection, std::uint8_t* data, std::size_t size) {
    // recv takes an int length and returns an int; a result of 0 is the peer's orderly close,
    // passed on as it is.
    const int n = ::recv(S(connection), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void Close(Socket s) { ::closesocket(S(s)); }

void ResetAndClose(Socket s) {
    linger abortive{};
    abortive.l_onoff = 1;
    abortive.l_linger = 0;
    ::setsockopt(S(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    ::closesocket(S(s));
}

// select cannot wait on a Windows pipe, so both ends have to be sockets.
Wake::Wake() {
    // A connected pair through a listener that lives only for the handshake.
    std::uint16_t port = 0;
    const Socket listener = BoundLoopback(port);
    try {
        Listen(listener);
        int error = 0;
        // One thread can play both sides: the system completes the handshake from the listener's
        // backlog, so this blocking connect returns before Accept is called.
        write_ = ConnectLoopback(port, error);
        if (write_ == kNoSocket) {
            ::WSASetLastError(error);
            Fail("connect");
        }
        read_ = Accept(listener);
        if (read_ == kNoSocket) Fail("accept");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the write end is closed here. The
        // read end needs no such care, because accepting it is the last step that can fail.
        if (write_ != kNoSocket) Close(write_);
        Close(listener);
        throw;
    }
    // The accepted connection does not depend on its listener, so the pair goes on working.
    Close(listener);
}

Wake::~Wake() {
    Close(read_);
    Close(write_);
}

void Wake::Signal() {
    const char stop = 1;
    ::send(S(write_), &stop, 1, 0);
}

// Returns 1 for a, 2 for b, their sum for both, 0 on timeout and -1 on failure.
int WaitReadable(Socket a, Socket b, int timeoutMs) {
    fd_set readable{};
    FD_ZERO(&readable);
    FD_SET(S(a), &readable);
    if (b != kNoSocket) FD_SET(S(b), &readable);
    timeval bound{};
    // A timeout of 1500 ms becomes 1 s and 500000 µs. Zero polls without waiting, and a negative
    // one passes a null bound to select, which then waits without limit.
    bound.tv_sec = timeoutMs > 0 ? timeoutMs / 1000 : 0;
    bound.tv_usec = timeoutMs > 0 ? (timeoutMs % 1000) * 1000 : 0;
    const int n = ::select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &bound);
    if (n == SOCKET_ERROR) return -1;
    // select leaves just the ready sockets in the set and empties it on timeout, so the same test
    // yields 0 then.
    return (FD_ISSET(S(a), &readable) ? 1 : 0) | (b != kNoSocket && FD_ISSET(S(b), &readable) ? 2 : 0);
}

namespace {

// A new socket with bind or connect applied to 127.0.0.1:port.
Socket NewSocketAt(std::uint16_t port, int& error, int(WSAAPI* call)(SOCKET, const sockaddr*, int)) {
    error = 0;
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) {
        error = ::WSAGetLastError();
        return kNoSocket;
    }
    const sockaddr_in sa = Loopback(port);
    if (call(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = ::WSAGetLastError();
        ::closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

}  // namespace

Socket BindLoopbackTo(std::uint16_t port, int& error) { return NewSocketAt(port, error, ::bind); }

Socket ConnectLoopback(std::uint16_t port, int& error) { return NewSocketAt(port, error, ::connect); }

Socket StartConnect(std::uint16_t port) {
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) return kNoSocket;
    u_long nonBlocking = 1;
    const sockaddr_in sa = Loopback(port);
    // The socket must be non-blocking before connect, or the call would wait for the handshake.
    // WSAEWOULDBLOCK then means that the attempt is under way.
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 &&
         ::WSAGetLastError() != WSAEWOULDBLOCK)) {
        ::closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

// Winsock reports a failed connect in the except set and a successful one in the write set, so
// both are watched. A timeout gives false too.
bool WaitConnected(Socket s, int timeoutMs) {
    fd_set writable{};
    fd_set failed{};
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(S(s), &writable);
    FD_SET(S(s), &failed);
    timeval bound{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::select(0, nullptr, &writable, &failed, &bound) <= 0) return false;
    return FD_ISSET(S(s), &writable) && !FD_ISSET(S(s), &failed);
}

// The code belongs to the calling thread and a later Winsock call may replace it, so it must be
// read right after the failure.
int LastError() { return ::WSAGetLastError(); }
bool IsRefused(int error) { return error == WSAECONNREFUSED; }
bool IsReset(int error) { return error == WSAECONNRESET; }

}  // namespace timeserver::lo
