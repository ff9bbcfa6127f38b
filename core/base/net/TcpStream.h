#pragma once
// One TCP connection to a server, IPv4 or IPv6: the host's addresses are tried in turn
// within one connect bound, and the connected socket is then read and written with
// bounded waits. The TCP client's I/O handler and the TLS of the NTS key exchange both
// stand on it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/net/SocketApi.h"
#include "core/base/net/SocketLayer.h"

namespace net {

class TcpStream {
public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Finds the host's addresses (FindServerAddresses) and connects to the first that takes
    // the connection. Before each connect a socket of the address's family is bound to any
    // local address and a port the system picks. connectTimeoutMs above 0 bounds all the
    // attempts together (each gets what is left); 0 or below leaves each to the system.
    // Raises EIdNotAnIPv4Address or EIdSocketError for the host text or its look-up,
    // EIdCouldNotBindSocket when no local port can be had, and EIdSocketError with the last
    // attempt's code when none connected (10060 when the bound ran out). Closes what was
    // open before; on failure nothing is left open.
    void Connect(const std::string& host, std::uint16_t port, std::int32_t connectTimeoutMs);
    bool Opened() const { return handle_ != sock::kInvalidHandle; }
    // Shuts down the sending side and closes, ignoring errors of both.
    void Close();

    // The connected socket, for libraries that drive it themselves (TLS).
    sock::Handle Handle() const { return handle_; }
    const sock::IpAddress& PeerAddress() const { return peer_; }
    std::uint16_t PeerPort() const { return peerPort_; }

    // As the socket calls of SocketApi.h, on this connection: a Windows Sockets code, or 0.
    std::int32_t WaitReadable(std::int32_t timeoutMs, bool& ready) const;
    std::int32_t WaitWritable(std::int32_t timeoutMs, bool& ready) const;
    std::int32_t Receive(std::byte* data, std::size_t capacity, std::size_t& received) const;
    std::int32_t SetBlocking(bool blocking) const;
    // Sends every byte, waiting at most timeoutMs (below 0: without limit) each time the
    // socket cannot take more; WSAETIMEDOUT when a wait ran out.
    std::int32_t SendAll(const std::byte* data, std::size_t size, std::int32_t timeoutMs) const;

private:
    SocketLayerUser layer_;  // the system's socket layer, up while this lives
    sock::Handle handle_ = sock::kInvalidHandle;
    sock::IpAddress peer_;
    std::uint16_t peerPort_ = 0;
};

}  // namespace net
