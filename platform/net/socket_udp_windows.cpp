// UDP and IPv6 on Windows Sockets 2. Codes are passed on as WSAGetLastError gives them,
// except where Windows reports a UDP event differently from the other systems.
#include "platform/net/SocketApi.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "platform/net/SocketAddressOf.h"

namespace net::sock {
namespace {

SOCKET Sock(Handle handle) { return static_cast<SOCKET>(handle); }

std::int32_t LastError() { return ::WSAGetLastError(); }

// The address of one resolver answer; false for a family we do not use.
bool FromSocketAddress(const sockaddr* sa, IpAddress& address) {
    address = IpAddress{};
    if (sa->sa_family == AF_INET) {
        std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        const auto* sa6 = reinterpret_cast<const sockaddr_in6*>(sa);
        address.family = IpFamily::IPv6;
        std::memcpy(address.bytes.data(), &sa6->sin6_addr, 16);
        address.scopeId = sa6->sin6_scope_id;
        return true;
    }
    return false;
}

// UTF-8 to UTF-16 for the wide resolver; false for text that is not UTF-8.
bool Utf16(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) == n;
}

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

std::int32_t ResolveAny(const std::string& name, std::vector<IpAddress>& addresses) {
    addresses.clear();
    if (name.find('\0') != std::string::npos) return WSAHOST_NOT_FOUND;
    std::wstring wide;
    if (!Utf16(name, wide)) return WSAHOST_NOT_FOUND;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    ADDRINFOW* answers = nullptr;
    const int rc = ::GetAddrInfoW(wide.c_str(), nullptr, &hints, &answers);
    // A negative code is the host resolver's EAI_* passed on by wine.
    if (rc < 0) return WSAHOST_NOT_FOUND;
    if (rc != 0) return rc;
    for (const ADDRINFOW* a = answers; a != nullptr; a = a->ai_next) {
        IpAddress address;
        if (a->ai_addr != nullptr && FromSocketAddress(a->ai_addr, address)) addresses.push_back(address);
    }
    ::FreeAddrInfoW(answers);
    return addresses.empty() ? WSAHOST_NOT_FOUND : 0;
}

bool ParseNumericIPv6(const std::string& text, IpAddress& address) {
    if (text.find(':') == std::string::npos) return false;
    std::wstring wide;
    if (text.find('\0') != std::string::npos || !Utf16(text, wide)) return false;
    ADDRINFOW hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;  // never a look-up
    ADDRINFOW* answers = nullptr;
    if (::GetAddrInfoW(wide.c_str(), nullptr, &hints, &answers) != 0) return false;
    const bool ok = answers != nullptr && answers->ai_addr != nullptr && answers->ai_family == AF_INET6 &&
                    FromSocketAddress(answers->ai_addr, address);
    ::FreeAddrInfoW(answers);
    return ok;
}

std::string AddressText(const IpAddress& address) {
    int length = 0;
    IpAddress plain = address;
    plain.scopeId = 0;
    const sockaddr_storage sa = SocketAddress(plain, 0, length);
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) !=
        0) {
        return {};
    }
    return text;
}

}  // namespace net::sock
