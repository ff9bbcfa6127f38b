#pragma once
// TIdIOHandlerStack: one TCP connection (a TcpStream) and its receive buffer, with reads
// bounded per wait.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/net/TcpStream.h"

namespace net {

enum class TIdIPVersion { Id_IPv4 };

// Read timeouts in milliseconds that mean "wait without limit" are 0, -1 and -2; -1 is the
// handler's default.
constexpr std::int32_t IdTimeoutDefault = -1;

// The most one receive takes from the socket.
constexpr std::size_t kReceiveChunk = 32768;

class TIdIOHandlerStack {
public:
    TIdIOHandlerStack() = default;
    ~TIdIOHandlerStack();
    TIdIOHandlerStack(const TIdIOHandlerStack&) = delete;
    TIdIOHandlerStack& operator=(const TIdIOHandlerStack&) = delete;

    const std::string& Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    // Milliseconds; 0 leaves the bound to the system.
    std::int32_t ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(std::int32_t ms) { connectTimeout_ = ms; }
    // Milliseconds for each wait of a read; 0 and every negative value wait without limit.
    std::int32_t ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(std::int32_t ms) { readTimeout_ = ms; }
    TIdIPVersion IPVersion() const { return ipVersion_; }
    void SetIPVersion(TIdIPVersion version) { ipVersion_ = version; }

    // Empties the buffer, then connects to Host and Port (TcpStream::Connect: each of the
    // host's addresses, IPv4 or IPv6, within the connect bound). On failure the handler is
    // left closed and the exception passes on.
    void Open();
    bool Opened() const { return stream_.Opened(); }
    // Shuts down the sending side and closes, ignoring errors of both.
    void Close();

    // Waits until count bytes are buffered and takes them. Raises EIdReadTimeout when one
    // wait sees nothing, EIdConnClosedGracefully (after closing) when the peer has closed,
    // EIdSocketError when a wait or receive fails.
    std::vector<std::byte> ReadBytes(std::size_t count);
    // Four bytes as one number: with convert, the first byte is the most significant
    // (network order); without, the bytes are taken in this machine's order.
    std::uint32_t ReadLongWord(bool convert = true);

    // Takes in what has arrived, without waiting. A close by the peer closes the socket
    // quietly; a socket error is returned as its code, not raised (0 when none).
    std::int32_t TakeInArrived();

    // The address and port the last Open connected to (TcpStream's).
    const sock::IpAddress& PeerAddress() const { return stream_.PeerAddress(); }
    std::uint16_t PeerPort() const { return stream_.PeerPort(); }

    std::size_t InputBufferSize() const { return buffer_.size(); }
    void DiscardInput() { buffer_.clear(); }

private:
    // One wait (bounded by ReadTimeout) and one receive into the buffer.
    void ReadFromSocket();
    // One receive; false when the peer has closed.
    bool ReceiveInto(std::int32_t& code);
    std::int32_t WaitBoundMs() const;

    std::string host_;
    std::uint16_t port_ = 0;
    std::int32_t connectTimeout_ = 0;
    std::int32_t readTimeout_ = IdTimeoutDefault;
    TIdIPVersion ipVersion_ = TIdIPVersion::Id_IPv4;

    TcpStream stream_;
    std::vector<std::byte> buffer_;
    std::unique_ptr<std::byte[]> chunk_;  // one receive's worth
};

}  // namespace net
