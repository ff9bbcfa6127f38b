/*
 * Opens UDP sockets for the tests on Windows and moves datagrams through them. A numeric address
 * is parsed, the socket is bound, and the port it really got is read back into the caller's
 * variable. Failures come back either as an error code or as an exception, depending on which of
 * the two binding functions is called. The receive and send functions share a peer record, so an
 * answer goes back to the address that the last receive stored in it.
 */
#include "tests/support/LoopbackUdp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <system_error>

namespace timeserver::lo {

// `port` is both input and result: 0 lets the system choose, and the chosen number is written back
// on success. On failure it keeps its value, `error` holds a Winsock code and kNoSocket is
// returned.
Socket TryBoundUdp(const std::string& address, std::uint16_t& port, int& error) {
    error = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric addresses alone are accepted, so no name look-up can delay a test or leave the
    // machine.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* answers = nullptr;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &answers) != 0 || answers == nullptr) {
        error = WSAEINVAL;
        return kNoSocket;
    }
    sockaddr_storage storage{};
    const int length = static_cast<int>(answers->ai_addrlen);
    // The address is copied out because freeaddrinfo releases the list it lives in.
    std::memcpy(&storage, answers->ai_addr, answers->ai_addrlen);
    const int family = answers->ai_family;
    ::freeaddrinfo(answers);
    if (family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
    }
    const SOCKET s =
        ::WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = ::WSAGetLastError();
        return kNoSocket;
    }
    sockaddr_storage bound{};
    int boundLength = sizeof bound;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        // The code is fetched before closesocket, which may replace the thread's last error.
        error = ::WSAGetLastError();
        ::closesocket(s);
        return kNoSocket;
    }
    // A "port unreachable" for one of our answers must not end the server's receives.
    BOOL reportResets = FALSE;
    DWORD ignored = 0;
    ::WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12), &reportResets, sizeof reportResets, nullptr, 0, &ignored, nullptr,
               nullptr);  // SIO_UDP_CONNRESET
    port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                             : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return static_cast<Socket>(s);
}

// The throwing form of TryBoundUdp, for callers that cannot go on without the socket.
Socket BoundUdp(const std::string& address, std::uint16_t& port) {
    int error = 0;
    const Socket s = TryBoundUdp(address, port, error);
    if (s == kNoSocket) throw std::system_error(error, std::system_category(), "bind UDP " + address);
    return s;
}

// Returns the datagram's length, where 0 is an empty datagram, or -1 on any error. A datagram
// larger than `size` is such an error on Windows.
long ReceiveFrom(Socket s, std::uint8_t* data, std::size_t size, UdpPeer& from, std::int64_t& arrivalUnixNs) {
    arrivalUnixNs = 0;  // no receive timestamps here: the server reads its clock instead
    int length = sizeof from.storage;
    const int n = ::recvfrom(static_cast<SOCKET>(s), reinterpret_cast<char*>(data), static_cast<int>(size), 0,
                             reinterpret_cast<sockaddr*>(from.storage.data()), &length);
    from.length = length;
    return n == SOCKET_ERROR ? -1 : n;
}

void SendTo(Socket s, const std::vector<std::uint8_t>& bytes, const UdpPeer& to) {
    ::sendto(static_cast<SOCKET>(s), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
             reinterpret_cast<const sockaddr*>(to.storage.data()), to.length);
}

}  // namespace timeserver::lo
