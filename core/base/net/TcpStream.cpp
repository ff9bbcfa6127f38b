/*
 * Opens one TCP connection by trying a host's addresses in order, then moves bytes over it.
 * Connect makes a separate socket for each address and stores the handle only once the connection
 * stands, so a failed attempt never shows in the members. The wait, receive and send methods hand
 * the stored handle to the socket calls and return codes instead of raising, so they need a
 * successful Connect first.
 */
#include "core/base/net/TcpStream.h"

#include <chrono>
#include <vector>

#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of a bound of boundMs that started at start; at least 1 ms, so that an
// attempt begun just inside the bound is still a bounded one.
std::int32_t Remaining(std::int32_t boundMs, Clock::time_point start) {
    // Counted in whole milliseconds, rounded down: with a bound of 5000 and 1200.7 ms spent, 3800
    // are left.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= boundMs ? 1 : static_cast<std::int32_t>(boundMs - spent);
}

bool RanOut(std::int32_t boundMs, Clock::time_point start) {
    return boundMs > 0 && Clock::now() - start >= std::chrono::milliseconds(boundMs);
}

}  // namespace

TcpStream::~TcpStream() { Close(); }

void TcpStream::Connect(const std::string& host, std::uint16_t port, std::int32_t connectTimeoutMs) {
    Close();
    const auto start = Clock::now();
    // The clock is already running, so a slow look-up uses up part of the bound, although the
    // look-up itself is not cut short by it.
    const std::vector<sock::IpAddress> addresses = FindServerAddresses(host);
    std::int32_t code = wsa::WSAHOST_NOT_FOUND;
    for (const sock::IpAddress& address : addresses) {
        if (RanOut(connectTimeoutMs, start)) {
            code = wsa::WSAETIMEDOUT;
            break;
        }
        sock::Handle handle = sock::kInvalidHandle;
        code = sock::OpenTcp(address.family, handle);
        if (code != 0) continue;  // a family this system lacks: the next address may do
        // Unlike a failed open or connect, a failed bind ends the whole search. The handle is
        // still a local value that no destructor closes, so it is closed before the throw.
        if (sock::BindAny(handle, address.family) != 0) {
            sock::Close(handle);
            throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
        }
        // Remaining gives at least 1 because sock::Connect would take 0 as no bound at all.
        code = sock::Connect(handle, address, port, connectTimeoutMs > 0 ? Remaining(connectTimeoutMs, start) : 0);
        if (code == 0) {
            handle_ = handle;
            peer_ = address;
            peerPort_ = port;
            return;
        }
        sock::Close(handle);
    }
    RaiseSocketError(code);
}

void TcpStream::Close() {
    if (!Opened()) return;
    sock::ShutdownSend(handle_);
    sock::Close(handle_);
    handle_ = sock::kInvalidHandle;
}

std::int32_t TcpStream::WaitReadable(std::int32_t timeoutMs, bool& ready) const {
    return sock::WaitReadable(handle_, timeoutMs, ready);
}

std::int32_t TcpStream::WaitWritable(std::int32_t timeoutMs, bool& ready) const {
    return sock::WaitWritable(handle_, timeoutMs, ready);
}

std::int32_t TcpStream::Receive(std::byte* data, std::size_t capacity, std::size_t& received) const {
    return sock::Receive(handle_, data, capacity, received);
}

std::int32_t TcpStream::SetBlocking(bool blocking) const { return sock::SetBlocking(handle_, blocking); }

std::int32_t TcpStream::SendAll(const std::byte* data, std::size_t size, std::int32_t timeoutMs) const {
    // Each round waits with the full timeoutMs, so the bound covers one wait and not the transfer:
    // three rounds at 1000 ms may take about three seconds. When an error code is returned,
    // earlier rounds may already have sent part of the data.
    while (size > 0) {
        bool ready = false;
        if (const std::int32_t code = sock::WaitWritable(handle_, timeoutMs, ready)) return code;
        if (!ready) return wsa::WSAETIMEDOUT;
        std::size_t sent = 0;
        const std::int32_t code = sock::Send(handle_, data, size, sent);
        if (code == wsa::WSAEWOULDBLOCK) continue;
        if (code != 0) return code;
        data += sent;
        size -= sent;
    }
    return 0;
}

}  // namespace net
