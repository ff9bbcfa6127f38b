/*
 * Opens a non-blocking TCP connection within a time limit and wraps the waits, receives and sends
 * on it. Connect tries the resolved addresses in turn against one shared deadline and keeps the
 * first socket that connects in handle_, which the other methods use until Close resets it.
 * Connect and the waits raise socket errors, while Receive and Send return the code so that the
 * caller can handle a would-block.
 */
#include "nts/KeSocket.h"

#include <chrono>

#include "platform/net/IdException.h"
#include "platform/net/ServerAddresses.h"
#include "platform/net/SocketError.h"
#include "platform/net/WsaCodes.h"

namespace nts {
namespace {

std::int32_t MsLeft(std::chrono::steady_clock::time_point deadline) {
    // Rounded up, so 0.3 ms left gives a wait of 1 ms rather than counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<std::int32_t>(left.count()) : 0;
}

}  // namespace

KeSocket::~KeSocket() { Close(); }

void KeSocket::Connect(const std::string& host, std::uint16_t port, std::int32_t connectTimeoutMs) {
    Close();
    if (host.empty()) throw net::EIdHostRequired("");
    if (port == 0) throw net::EIdPortRequired("");
    const auto addresses = net::FindServerAddresses(host);
    // Started after the look-up, so resolving the name does not use up the connect time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    std::int32_t code = net::wsa::WSAETIMEDOUT;
    for (const net::sock::IpAddress& address : addresses) {
        if (MsLeft(deadline) <= 0) {
            code = net::wsa::WSAETIMEDOUT;
            break;
        }
        net::sock::Handle h = net::sock::kInvalidHandle;
        if ((code = kesys::OpenStream(address.family, h)) != 0) continue;
        bool done = false;
        code = kesys::StartConnect(h, address, port, done);
        if (code == 0 && !done) {
            bool ready = false;
            code = kesys::Wait(h, true, MsLeft(deadline), ready);
            // Ready means only that the attempt has finished; ConnectOutcome tells whether it
            // succeeded.
            if (code == 0) code = ready ? kesys::ConnectOutcome(h) : net::wsa::WSAETIMEDOUT;
        }
        if (code == 0) {
            handle_ = h;
            peer_ = address;
            peerPort_ = port;
            return;
        }
        // h reaches handle_ only on success, so a failed attempt has to be closed here or its
        // socket would leak.
        kesys::CloseStream(h);
    }
    net::RaiseSocketError(code);
}

bool KeSocket::WaitReadable(std::int32_t timeoutMs) {
    bool ready = false;
    if (const std::int32_t code = kesys::Wait(handle_, false, timeoutMs, ready)) net::RaiseSocketError(code);
    return ready;
}

bool KeSocket::WaitWritable(std::int32_t timeoutMs) {
    bool ready = false;
    if (const std::int32_t code = kesys::Wait(handle_, true, timeoutMs, ready)) net::RaiseSocketError(code);
    return ready;
}

std::int32_t KeSocket::Receive(std::uint8_t* data, std::size_t capacity, std::size_t& received) {
    return kesys::Receive(handle_, data, capacity, received);
}

std::int32_t KeSocket::Send(const std::uint8_t* data, std::size_t size, std::size_t& sent) {
    return kesys::Send(handle_, data, size, sent);
}

void KeSocket::Close() {
    if (handle_ != net::sock::kInvalidHandle) kesys::CloseStream(handle_);
    handle_ = net::sock::kInvalidHandle;
}

}  // namespace nts
