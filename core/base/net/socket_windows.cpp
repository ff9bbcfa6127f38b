// TCP sockets, the resolver and address texts on Windows Sockets 2. Its error codes are the ones the messages are
// made of, so every failure is passed on as WSAGetLastError gives it.
// The codes come from the system headers here (WSAETIMEDOUT, WSAHOST_NOT_FOUND, ...): they
// are macros there, so WsaCodes.h cannot be used in this file.
#include "core/base/net/SocketApi.h"
#include "core/base/net/SocketError.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/net/SocketAddressOf.h"

namespace net::sock {
namespace {

SOCKET Sock(Handle handle) { return static_cast<SOCKET>(handle); }

std::int32_t LastError() { return ::WSAGetLastError(); }

// select() rather than WSAPoll: WSAPoll does not report a failed connect on many
// Windows versions, and one socket never meets select's set size limit.
// timeoutMs below 0 waits without limit. Returns 0 (ready tells) or a code.
std::int32_t SelectOne(SOCKET s, bool forWrite, std::int32_t timeoutMs, bool& ready) {
    fd_set main{};
    fd_set failed{};
    FD_ZERO(&main);
    FD_ZERO(&failed);
    FD_SET(s, &main);
    FD_SET(s, &failed);  // a connect that failed shows here, not among the writable
    timeval bound{};
    bound.tv_sec = timeoutMs > 0 ? timeoutMs / 1000 : 0;
    bound.tv_usec = timeoutMs > 0 ? (timeoutMs % 1000) * 1000 : 0;
    // The first argument is ignored by Windows.
    const int n = ::select(0, forWrite ? nullptr : &main, forWrite ? &main : nullptr, forWrite ? &failed : nullptr,
                           timeoutMs < 0 ? nullptr : &bound);
    if (n == SOCKET_ERROR) {
        ready = false;
        return LastError();
    }
    ready = n > 0;
    return 0;
}

bool SetNonBlocking(SOCKET s, bool on) {
    u_long mode = on ? 1 : 0;
    return ::ioctlsocket(s, FIONBIO, &mode) == 0;
}

// The outcome of a connect that is under way: wait for it, then read SO_ERROR.
std::int32_t FinishConnect(SOCKET s, std::int32_t timeoutMs) {
    bool ready = false;
    if (const std::int32_t code = SelectOne(s, true, timeoutMs, ready)) return code;
    if (!ready) return WSAETIMEDOUT;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return LastError();
    }
    return error;
}

// The name as UTF-16 for the wide resolver; our strings are UTF-8, the narrow resolver
// would read them in the ANSI code page.
bool Utf16(const std::string& text, std::wstring& wide) {
    if (text.empty()) {
        wide.clear();
        return true;
    }
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) == n;
}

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

int Domain(IpFamily family) { return family == IpFamily::IPv6 ? AF_INET6 : AF_INET; }

}  // namespace

std::int32_t StartLayer(std::string& why) {
    why.clear();
    WSADATA data{};
    // WSAStartup returns its code; WSAGetLastError is not usable before it succeeded.
    const int code = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0) {
        why = SocketErrorMessage(code);
        return code;
    }
    return 0;
}

void StopLayer() { ::WSACleanup(); }

std::int32_t OpenTcp(IpFamily family, Handle& handle) {
    handle = kInvalidHandle;
    // Not inherited by child processes, as SOCK_CLOEXEC on POSIX.
    SOCKET s = ::WSASocketW(Domain(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
        // Systems before Windows 7 SP1 do not know the flag.
        s = ::WSASocketW(Domain(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s != INVALID_SOCKET) {
            ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        }
    }
    if (s == INVALID_SOCKET) return LastError();
    handle = static_cast<Handle>(s);
    return 0;
}

std::int32_t BindAny(Handle handle, IpFamily family) {
    int length = 0;
    const sockaddr_storage any = SocketAddress(IpAddress{family, {}, 0}, 0, length);
    if (::bind(Sock(handle), reinterpret_cast<const sockaddr*>(&any), length) != 0) return LastError();
    return 0;
}

std::int32_t Connect(Handle handle, const IpAddress& address, std::uint16_t port, std::int32_t timeoutMs) {
    const SOCKET s = Sock(handle);
    int length = 0;
    const sockaddr_storage peer = SocketAddress(address, port, length);
    const auto* sa = reinterpret_cast<const sockaddr*>(&peer);
    if (timeoutMs <= 0) {
        return ::connect(s, sa, length) == 0 ? 0 : LastError();
    }
    if (!SetNonBlocking(s, true)) return LastError();
    std::int32_t code = 0;
    if (::connect(s, sa, length) != 0) {
        code = LastError();
        if (code == WSAEWOULDBLOCK) code = FinishConnect(s, timeoutMs);
    }
    if (!SetNonBlocking(s, false) && code == 0) code = LastError();
    return code;
}

std::int32_t WaitReadable(Handle handle, std::int32_t timeoutMs, bool& ready) {
    return SelectOne(Sock(handle), false, timeoutMs, ready);
}

std::int32_t WaitWritable(Handle handle, std::int32_t timeoutMs, bool& ready) {
    return SelectOne(Sock(handle), true, timeoutMs, ready);
}

std::int32_t Receive(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received) {
    received = 0;
    const int most = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int n = ::recv(Sock(handle), reinterpret_cast<char*>(data), most, 0);
    if (n == SOCKET_ERROR) return LastError();
    received = static_cast<std::size_t>(n);
    return 0;
}

std::int32_t Send(Handle handle, const std::byte* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    const int most = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int n = ::send(Sock(handle), reinterpret_cast<const char*>(data), most, 0);
    if (n == SOCKET_ERROR) return LastError();
    sent = static_cast<std::size_t>(n);
    return 0;
}

std::int32_t SetBlocking(Handle handle, bool blocking) {
    return SetNonBlocking(Sock(handle), !blocking) ? 0 : LastError();
}

void ShutdownSend(Handle handle) { ::shutdown(Sock(handle), SD_SEND); }

void Close(Handle handle) { ::closesocket(Sock(handle)); }

std::int32_t Resolve(const std::string& name, std::vector<IpAddress>& addresses) {
    addresses.clear();
    // A name with a NUL in it cannot be looked up as written; never hand on a cut-off one.
    if (name.find('\0') != std::string::npos) return WSAHOST_NOT_FOUND;
    std::wstring wide;
    if (!Utf16(name, wide)) return WSAHOST_NOT_FOUND;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one answer per address, not one per socket type
    ADDRINFOW* answers = nullptr;
    // The resolver's own code (WSAHOST_NOT_FOUND 11001, WSATRY_AGAIN 11002, ...).
    const int rc = ::GetAddrInfoW(wide.c_str(), nullptr, &hints, &answers);
    // Windows gives only its own codes. A negative one is the host resolver's EAI_*
    // passed on by wine.
    if (rc < 0) return WSAHOST_NOT_FOUND;
    if (rc != 0) return rc;
    for (const ADDRINFOW* a = answers; a != nullptr; a = a->ai_next) {
        IpAddress address;
        if (a->ai_addr == nullptr || !FromSocketAddress(a->ai_addr, address)) continue;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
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
    hints.ai_socktype = SOCK_STREAM;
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
