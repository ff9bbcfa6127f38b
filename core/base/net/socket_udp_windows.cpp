// UDP on Windows Sockets 2. Codes are passed on as WSAGetLastError gives them,
// except where Windows reports a UDP event differently from the other systems.
#include "core/base/net/SocketApi.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "core/base/net/SocketAddressOf.h"

namespace net::sock {
namespace {

SOCKET Sock(Handle handle) { return static_cast<SOCKET>(handle); }

std::int32_t LastError() { return ::WSAGetLastError(); }

}  // namespace

std::int32_t OpenUdp(IpFamily family, Handle& handle) {
    handle = kInvalidHandle;
    const int domain = family == IpFamily::IPv6 ? AF_INET6 : AF_INET;
    SOCKET s =
        ::WSASocketW(domain, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
        // Systems before Windows 7 SP1 do not know the flag.
        s = ::WSASocketW(domain, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s != INVALID_SOCKET) {
            ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        }
    }
    if (s == INVALID_SOCKET) return LastError();
    handle = static_cast<Handle>(s);
    return 0;
}

std::int32_t ConnectUdp(Handle handle, const IpAddress& address, std::uint16_t port) {
    int length = 0;
    const sockaddr_storage peer = SocketAddress(address, port, length);
    return ::connect(Sock(handle), reinterpret_cast<const sockaddr*>(&peer), length) == 0 ? 0 : LastError();
}

std::int32_t SendDatagram(Handle handle, const std::byte* data, std::size_t size) {
    const int n = ::send(Sock(handle), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (n == SOCKET_ERROR) return LastError();
    return static_cast<std::size_t>(n) == size ? 0 : WSAEMSGSIZE;
}

std::int32_t SendDatagramStamped(Handle handle, const std::byte* data, std::size_t size, std::int64_t& sentUnixNs) {
    sentUnixNs = 0;  // no software send stamps here
    return SendDatagram(handle, data, size);
}

std::int32_t ReceiveDatagram(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received,
                             bool& truncated, std::int64_t& arrivalUnixNs) {
    received = 0;
    truncated = false;
    arrivalUnixNs = 0;  // receive timestamps need Windows 10 2004 and a driver that gives them
    const int most = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int n = ::recv(Sock(handle), reinterpret_cast<char*>(data), most, 0);
    if (n != SOCKET_ERROR) {
        received = static_cast<std::size_t>(n);
        return 0;
    }
    const std::int32_t code = LastError();
    // A datagram longer than the buffer: the buffer holds its first bytes.
    if (code == WSAEMSGSIZE) {
        received = capacity;
        truncated = true;
        return 0;
    }
    // Windows reports an ICMP "port unreachable" on a UDP socket as a reset; there is no
    // connection to reset, and the other systems call it refused.
    if (code == WSAECONNRESET) return WSAECONNREFUSED;
    return code;
}

}  // namespace net::sock
