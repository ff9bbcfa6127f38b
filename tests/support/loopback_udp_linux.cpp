/*
 * Opens UDP sockets on a given numeric address and moves single datagrams through them, with the
 * time each one arrived. ReceiveFrom fills a UdpPeer with the sender's address, and SendTo takes
 * that same peer to send the answer back. The arrival time comes from the kernel as control data
 * beside the payload, which is why receiving goes through recvmsg.
 */
#include "tests/support/LoopbackUdp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace timeserver::lo {

Socket TryBoundUdp(const std::string& address, std::uint16_t& port, int& error) {
    error = 0;
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    // Both pointers view the same storage, which is large enough for either family; the parse that
    // succeeds decides which layout is used.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        // inet_pton accepts numeric addresses only, so a host name such as localhost ends here.
        error = EINVAL;
        return kNoSocket;
    }
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    // The kernel stamps each datagram on arrival, so the server's receive time does not
    // include its own thread's wake-up.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                             : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return fd;
}

// The throwing form, for callers that cannot go on without the socket; the message names the
// address.
Socket BoundUdp(const std::string& address, std::uint16_t& port) {
    int error = 0;
    const Socket s = TryBoundUdp(address, port, error);
    if (s == kNoSocket) throw std::system_error(error, std::generic_category(), "bind UDP " + address);
    return s;
}

long ReceiveFrom(Socket s, std::uint8_t* data, std::size_t size, UdpPeer& from, std::int64_t& arrivalUnixNs) {
    // Stays 0 when no timestamp comes with the datagram, so callers can tell that case apart.
    arrivalUnixNs = 0;
    for (;;) {
        iovec part{data, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))] = {};
        // recvmsg writes the actual lengths back into the header, so it is built afresh for each
        // try.
        msghdr message{};
        message.msg_name = from.storage.data();
        message.msg_namelen = sizeof from.storage;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(static_cast<int>(s), &message, 0);
        if (n < 0 && errno == EINTR) continue;
        from.length = static_cast<int>(message.msg_namelen);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                // Copied out because the control data need not be aligned for a timespec.
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                // A stamp of 5 s and 20 ns becomes 5000000020.
                arrivalUnixNs = static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
            }
        }
        // For UDP a 0 is an empty datagram, not a closed peer. A datagram longer than size is cut
        // and its rest lost.
        return static_cast<long>(n);
    }
}

// The result of sendto is dropped, so to the caller a failed send looks like a datagram lost on
// the way.
void SendTo(Socket s, const std::vector<std::uint8_t>& bytes, const UdpPeer& to) {
    ::sendto(static_cast<int>(s), bytes.data(), bytes.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(to.storage.data()), static_cast<socklen_t>(to.length));
}

}  // namespace timeserver::lo
