// The key exchange's TCP socket on Windows Sockets 2, whose codes are passed on as they come.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "nts/KeSocket.h"
#include "platform/net/SocketAddressOf.h"

namespace nts::kesys {
namespace {

SOCKET Sock(net::sock::Handle handle) { return static_cast<SOCKET>(handle); }

std::int32_t LastError() { return ::WSAGetLastError(); }

}  // namespace

std::int32_t OpenStream(net::sock::IpFamily family, net::sock::Handle& handle) {
    const int domain = family == net::sock::IpFamily::IPv6 ? AF_INET6 : AF_INET;
    SOCKET s =
        ::WSASocketW(domain, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
        // Systems before Windows 7 SP1 do not know the flag.
        s = ::WSASocketW(domain, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s != INVALID_SOCKET) ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    if (s == INVALID_SOCKET) return LastError();
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const std::int32_t code = LastError();
        ::closesocket(s);
        return code;
    }
    // The exchange is a few small records each way: Nagle's wait for an acknowledgement
    // would hold the request behind the handshake's last flight for a delayed ACK.
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    handle = static_cast<net::sock::Handle>(s);
    return 0;
}

std::int32_t StartConnect(net::sock::Handle handle, const net::sock::IpAddress& address, std::uint16_t port,
                          bool& done) {
    int length = 0;
    const sockaddr_storage peer = net::sock::SocketAddress(address, port, length);
    done = false;
    if (::connect(Sock(handle), reinterpret_cast<const sockaddr*>(&peer), length) == 0) {
        done = true;
        return 0;
    }
    const std::int32_t code = LastError();
    return code == WSAEWOULDBLOCK ? 0 : code;
}

// select() rather than WSAPoll: WSAPoll does not report a failed connect on many Windows
// versions. A failed connect shows among the exceptions, not the writable.
std::int32_t Wait(net::sock::Handle handle, bool forWrite, std::int32_t timeoutMs, bool& ready) {
    ready = false;
    fd_set main{};
    fd_set failed{};
    FD_ZERO(&main);
    FD_ZERO(&failed);
    FD_SET(Sock(handle), &main);
    FD_SET(Sock(handle), &failed);
    timeval bound{};
    const std::int32_t ms = timeoutMs < 0 ? 0 : timeoutMs;
    bound.tv_sec = ms / 1000;
    bound.tv_usec = (ms % 1000) * 1000;
    const int n = ::select(0, forWrite ? nullptr : &main, forWrite ? &main : nullptr, &failed, &bound);
    if (n == SOCKET_ERROR) return LastError();
    ready = n > 0;
    return 0;
}

std::int32_t ConnectOutcome(net::sock::Handle handle) {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(Sock(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return LastError();
    }
    return error;
}

std::int32_t Receive(net::sock::Handle handle, std::uint8_t* data, std::size_t capacity, std::size_t& received) {
    received = 0;
    const int most = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int n = ::recv(Sock(handle), reinterpret_cast<char*>(data), most, 0);
    if (n == SOCKET_ERROR) return LastError();
    received = static_cast<std::size_t>(n);
    return 0;
}

std::int32_t Send(net::sock::Handle handle, const std::uint8_t* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    const int most = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int n = ::send(Sock(handle), reinterpret_cast<const char*>(data), most, 0);
    if (n == SOCKET_ERROR) return LastError();
    sent = static_cast<std::size_t>(n);
    return 0;
}

void CloseStream(net::sock::Handle handle) { ::closesocket(Sock(handle)); }

}  // namespace nts::kesys
