/*
 * Listens on a loopback port and never reads from or writes to what it accepts, so a client
 * connects and then hears nothing. Accepted sockets stay open until the destructor, since closing
 * one would end the client's wait.
 */
#include "SilentListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socket_ = fd;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000002);
    ok_ = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0 &&
          ::fcntl(fd, F_SETFL, O_NONBLOCK) == 0;
}

SilentListener::~SilentListener() {
    for (std::intptr_t c : accepted_) ::close(static_cast<int>(c));
    if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

std::size_t SilentListener::Connections() {
    const int fd = static_cast<int>(socket_);
    // The listener is non-blocking, so accept4 fails once the queue is empty and ends the loop.
    for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) accepted_.push_back(c);
    return accepted_.size();
}
