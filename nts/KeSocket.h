#pragma once
// The TCP connection that carries the key exchange: non-blocking, for a TLS library that
// reads and writes it itself, with bounded waits. Addresses follow the UDP rules
// (net::FindServerAddresses): strict dotted IPv4, numeric IPv6 bare or in brackets, names
// through the system resolver, each address tried in turn within the connect bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/SocketApi.h"
#include "platform/net/SocketLayer.h"

namespace nts {

// The code of a receive or send that would have to wait (WSAEWOULDBLOCK).
constexpr std::int32_t kWouldBlock = 10035;

class KeSocket {
public:
    KeSocket() = default;
    ~KeSocket();
    KeSocket(const KeSocket&) = delete;
    KeSocket& operator=(const KeSocket&) = delete;

    // Raises EIdHostRequired, EIdPortRequired, EIdSocketError for a failed look-up or
    // connect (the last address's code; 10060 when the bound ran out, 10061 refused).
    void Connect(const std::string& host, std::uint16_t port, std::int32_t connectTimeoutMs);
    // The connected socket, for SSL_set_fd.
    net::sock::Handle Handle() const { return handle_; }
    // True when the socket became readable (writable) within timeoutMs; EIdSocketError
    // when the wait failed.
    bool WaitReadable(std::int32_t timeoutMs);
    bool WaitWritable(std::int32_t timeoutMs);
    // One non-blocking receive or send: 0 or a Windows Sockets code (10035 when it would
    // block). A receive of 0 bytes with code 0 is the peer's close. Never raises a signal.
    std::int32_t Receive(std::uint8_t* data, std::size_t capacity, std::size_t& received);
    std::int32_t Send(const std::uint8_t* data, std::size_t size, std::size_t& sent);
    void Close();

    const net::sock::IpAddress& PeerAddress() const { return peer_; }
    std::uint16_t PeerPort() const { return peerPort_; }

private:
    net::SocketLayerUser layer_;
    net::sock::Handle handle_ = net::sock::kInvalidHandle;
    net::sock::IpAddress peer_;
    std::uint16_t peerPort_ = 0;
};

namespace kesys {
// The system's calls under KeSocket (ke_socket_posix.cpp, ke_socket_windows.cpp); each
// returns 0 or a Windows Sockets code.
// A non-blocking stream socket of the family, not inherited by child processes.
std::int32_t OpenStream(net::sock::IpFamily family, net::sock::Handle& handle);
// Starts a connect; done is true when it completed at once.
std::int32_t StartConnect(net::sock::Handle handle, const net::sock::IpAddress& address, std::uint16_t port,
                          bool& done);
// Waits up to timeoutMs (0: no wait) for the socket to become readable or writable (for a
// connect under way: finished, either way); ready tells.
std::int32_t Wait(net::sock::Handle handle, bool forWrite, std::int32_t timeoutMs, bool& ready);
// The outcome of a finished connect (SO_ERROR).
std::int32_t ConnectOutcome(net::sock::Handle handle);
std::int32_t Receive(net::sock::Handle handle, std::uint8_t* data, std::size_t capacity, std::size_t& received);
std::int32_t Send(net::sock::Handle handle, const std::uint8_t* data, std::size_t size, std::size_t& sent);
void CloseStream(net::sock::Handle handle);
}  // namespace kesys

}  // namespace nts
