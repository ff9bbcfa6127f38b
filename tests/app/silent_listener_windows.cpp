/*
 * Winsock form of a loopback listener that accepts connections and sends nothing. Each accepted
 * socket is kept until the destructor, so the client sees silence and not a close.
 */
#include "SilentListener.h"

#include <winsock2.h>

namespace {

// Winsock is up for as long as any listener lives.
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

}  // namespace

SilentListener::SilentListener(std::uint16_t port) {
    // Built once, by the first listener and before its first socket call; WSACleanup runs at
    // program exit.
    static Winsock winsock;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // INVALID_SOCKET is stored as -1 because the other methods test for a negative value.
    socket_ = s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000002);
    u_long nonBlocking = 1;
    ok_ = s != INVALID_SOCKET && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 8) == 0 &&
          ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

SilentListener::~SilentListener() {
    for (std::intptr_t c : accepted_) ::closesocket(static_cast<SOCKET>(c));
    if (socket_ >= 0) ::closesocket(static_cast<SOCKET>(socket_));
}

std::size_t SilentListener::Connections() {
    if (socket_ < 0) return accepted_.size();
    for (SOCKET c; (c = ::accept(static_cast<SOCKET>(socket_), nullptr, nullptr)) != INVALID_SOCKET;)
        accepted_.push_back(static_cast<std::intptr_t>(c));
    return accepted_.size();
}
