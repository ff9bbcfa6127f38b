/*
 * Exchanges datagrams with one server over a connected UDP socket. Open tries the host's addresses
 * in order and keeps the first socket that connects; sending and receiving then use that socket,
 * so Open has to succeed before them. Failures are raised as exceptions, while a deadline that
 * passes is an ordinary false result.
 */
#include "core/base/net/UdpClient.h"

#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"

namespace net {

UdpClient::~UdpClient() { Close(); }

void UdpClient::Open(const std::string& host, std::uint16_t port) {
    Close();
    if (host.empty()) throw EIdHostRequired("");
    if (port == 0) throw EIdPortRequired("");
    const std::vector<sock::IpAddress> addresses = FindServerAddresses(host);
    std::int32_t code = 0;
    for (const sock::IpAddress& address : addresses) {
        sock::Handle handle = sock::kInvalidHandle;
        code = sock::OpenUdp(address.family, handle);
        // A family the system lacks, or no route to this address: try the next one.
        if (code == 0) code = sock::ConnectUdp(handle, address, port);
        if (code == 0) {
            handle_ = handle;
            peer_ = address;
            peerPort_ = port;
            return;
        }
        // Covers a socket that was opened but could not be connected; handle_ has not taken it
        // over, so it would leak.
        if (handle != sock::kInvalidHandle) sock::Close(handle);
    }
    RaiseSocketError(code);
}

void UdpClient::Close() {
    if (handle_ == sock::kInvalidHandle) return;
    sock::Close(handle_);
    handle_ = sock::kInvalidHandle;
}

void UdpClient::Send(const std::vector<std::byte>& datagram) {
    if (const std::int32_t code = sock::SendDatagram(handle_, datagram.data(), datagram.size())) {
        RaiseSocketError(code);
    }
}

std::int64_t UdpClient::SendStamped(const std::vector<std::byte>& datagram) {
    std::int64_t sentUnixNs = 0;
    if (const std::int32_t code = sock::SendDatagramStamped(handle_, datagram.data(), datagram.size(), sentUnixNs)) {
        RaiseSocketError(code);
    }
    return sentUnixNs;
}

bool UdpClient::ReceiveUntil(std::chrono::steady_clock::time_point deadline, std::size_t maxSize,
                             std::vector<std::byte>& datagram, bool& truncated) {
    std::int64_t arrivalUnixNs = 0;
    return ReceiveUntil(deadline, maxSize, datagram, truncated, arrivalUnixNs);
}

// Loops until a datagram arrives, an error is raised or the deadline passes. The contents of
// datagram count only when the result is true: after a wake-up without a datagram it can be left
// at maxSize bytes.
bool UdpClient::ReceiveUntil(std::chrono::steady_clock::time_point deadline, std::size_t maxSize,
                             std::vector<std::byte>& datagram, bool& truncated, std::int64_t& arrivalUnixNs) {
    arrivalUnixNs = 0;
    using namespace std::chrono;
    for (;;) {
        // Rounded up, because rounding down would turn a rest of 0.4 ms into a wait of 0 and
        // report the timeout too early. It is worked out anew in each round from the fixed
        // deadline, so false wake-ups do not extend the wait.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        bool ready = false;
        // A deadline already passed still gives one check without waiting, so a datagram that is
        // already there is delivered.
        const std::int32_t waitMs = left <= 0 ? 0 : static_cast<std::int32_t>(left);
        if (const std::int32_t code = sock::WaitReadable(handle_, waitMs, ready)) RaiseSocketError(code);
        if (!ready) return false;
        // Gives the receive call room for maxSize bytes; the vector is cut to the received length
        // afterwards.
        datagram.resize(maxSize);
        std::size_t received = 0;
        const std::int32_t code =
            sock::ReceiveDatagram(handle_, datagram.data(), maxSize, received, truncated, arrivalUnixNs);
        if (code == wsa::WSAEWOULDBLOCK) continue;  // woken for something that was no datagram
        if (code != 0) {
            datagram.clear();
            RaiseSocketError(code);
        }
        datagram.resize(received);
        return true;
    }
}

}  // namespace net
