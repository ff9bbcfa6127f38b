#pragma once
// One UDP exchange with a server: a socket connected to the server's address and port, so
// that only the server's own datagrams come in, with receives bounded by a deadline.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/net/SocketApi.h"
#include "core/base/net/SocketLayer.h"

namespace net {

class UdpClient {
public:
    UdpClient() = default;
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Finds the host's addresses (FindServerAddresses) and connects a socket to the first
    // one that takes it. Raises EIdHostRequired for an empty host, EIdPortRequired for
    // port 0, EIdSocketError for a failed look-up, socket or connect (the last address's
    // code). Closes what was open before.
    void Open(const std::string& host, std::uint16_t port);
    bool Opened() const { return handle_ != sock::kInvalidHandle; }
    void Close();

    const sock::IpAddress& PeerAddress() const { return peer_; }
    std::uint16_t PeerPort() const { return peerPort_; }

    // One datagram to the server; EIdSocketError on failure.
    void Send(const std::vector<std::byte>& datagram);
    // The same; returns when the system sent it (ns since 1970 on the real-time clock),
    // or 0 where it does not say.
    std::int64_t SendStamped(const std::vector<std::byte>& datagram);
    // Waits until the deadline for one datagram from the server. False when the deadline
    // passed with nothing; EIdSocketError for a failed wait or receive (a refused port
    // is 10061). A datagram longer than maxSize is cut to it; truncated tells.
    bool ReceiveUntil(std::chrono::steady_clock::time_point deadline, std::size_t maxSize,
                      std::vector<std::byte>& datagram, bool& truncated);
    // The same, with the system's arrival stamp of the datagram (ns since 1970 on the
    // real-time clock; 0 where the system gives none).
    bool ReceiveUntil(std::chrono::steady_clock::time_point deadline, std::size_t maxSize,
                      std::vector<std::byte>& datagram, bool& truncated, std::int64_t& arrivalUnixNs);

private:
    SocketLayerUser layer_;  // the system's socket layer, up while this lives
    sock::Handle handle_ = sock::kInvalidHandle;
    sock::IpAddress peer_;
    std::uint16_t peerPort_ = 0;
};

}  // namespace net
