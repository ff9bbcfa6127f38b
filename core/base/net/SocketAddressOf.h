#pragma once
// An IpAddress and a port as the socket calls take them, for both systems' back ends.
// Include after the system's socket headers (sys/socket.h and netinet/in.h, or winsock2.h
// and ws2tcpip.h): they declare the structures, under the same names on both.

#include <cstdint>
#include <cstring>

#include "core/base/net/SocketApi.h"

namespace net::sock {

// length receives the size of the filled structure (socklen_t on POSIX, int on Windows).
template <typename Length>
sockaddr_storage SocketAddress(const IpAddress& address, std::uint16_t port, Length& length) {
    sockaddr_storage storage{};
    if (address.family == IpFamily::IPv6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        std::memcpy(&sa->sin6_addr, address.bytes.data(), 16);
        sa->sin6_scope_id = address.scopeId;
        length = static_cast<Length>(sizeof(sockaddr_in6));
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        std::memcpy(&sa->sin_addr, address.bytes.data(), 4);
        length = static_cast<Length>(sizeof(sockaddr_in));
    }
    return storage;
}

}  // namespace net::sock
