// UDP on Linux sockets, with the kernel's software stamps of when a datagram left and
// arrived; errno is reported as its Windows Sockets code.
// time.h first: linux/errqueue.h uses struct timespec without declaring it.
#include <time.h>

#include <errno.h>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "core/base/net/ErrnoToWsa.h"
#include "core/base/net/SocketAddressOf.h"
#include "core/base/net/SocketApi.h"
#include "core/base/net/WsaCodes.h"

namespace net::sock {
namespace {

int Fd(Handle handle) { return static_cast<int>(handle); }

std::int32_t LastError() { return WsaCodeFromErrno(errno); }

// The software send stamps the system has queued for the socket; the last one in
// sentUnixNs (left alone when there is none). Never waits.
void TakeSendStamps(int fd, std::int64_t& sentUnixNs) {
    for (;;) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(scm_timestamping)) +
                                      CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_storage))] = {};
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: nothing (more) queued
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping stamps{};
                std::memcpy(&stamps, CMSG_DATA(c), sizeof stamps);
                const timespec& software = stamps.ts[0];
                if (software.tv_sec != 0 || software.tv_nsec != 0) {
                    sentUnixNs = static_cast<std::int64_t>(software.tv_sec) * 1'000'000'000 + software.tv_nsec;
                }
            }
        }
    }
}

}  // namespace

std::int32_t OpenUdp(IpFamily family, Handle& handle) {
    const int domain = family == IpFamily::IPv6 ? AF_INET6 : AF_INET;
    const int fd = ::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        handle = kInvalidHandle;
        return LastError();
    }
    // Arrival stamps let a caller leave out the time a datagram waited to be read; a
    // system without them simply gives none.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    handle = fd;
    return 0;
}

std::int32_t ConnectUdp(Handle handle, const IpAddress& address, std::uint16_t port) {
    socklen_t length = 0;
    const sockaddr_storage peer = SocketAddress(address, port, length);
    // A UDP connect only sets the peer; it does not wait, but may still be interrupted.
    for (;;) {
        if (::connect(Fd(handle), reinterpret_cast<const sockaddr*>(&peer), length) == 0) return 0;
        if (errno != EINTR) return LastError();
    }
}

std::int32_t SendDatagram(Handle handle, const std::byte* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::send(Fd(handle), data, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n) == size ? 0 : wsa::WSAEMSGSIZE;
        if (errno != EINTR) return LastError();
    }
}

std::int32_t SendDatagramStamped(Handle handle, const std::byte* data, std::size_t size, std::int64_t& sentUnixNs) {
    sentUnixNs = 0;
    const int fd = Fd(handle);
    // Asked for this socket only when wanted: the stamps come back on its error queue,
    // which the receive then has to empty.
    const int flags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;
    const bool stamping = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) == 0;
    if (const std::int32_t code = SendDatagram(handle, data, size)) return code;
    // Loopback and most drivers stamp within the send itself; a later stamp is taken
    // off the queue by the receive and not used.
    if (stamping) TakeSendStamps(fd, sentUnixNs);
    return 0;
}

std::int32_t ReceiveDatagram(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received,
                             bool& truncated, std::int64_t& arrivalUnixNs) {
    received = 0;
    truncated = false;
    arrivalUnixNs = 0;
    for (;;) {
        iovec part{data, capacity};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC: the datagram's full length comes back even when it did not fit.
        const ssize_t n = ::recvmsg(Fd(handle), &message, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The wake-up was for a late send stamp: clear it, or the next wait
                // would wake for it again.
                std::int64_t late = 0;
                TakeSendStamps(Fd(handle), late);
            }
            return LastError();
        }
        const auto length = static_cast<std::size_t>(n);
        truncated = length > capacity;
        received = truncated ? capacity : length;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                arrivalUnixNs = static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
            }
        }
        return 0;
    }
}

}  // namespace net::sock
