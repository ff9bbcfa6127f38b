#include "core/base/net/IdIOHandlerStack.h"

#include <algorithm>

#include "core/base/net/IdException.h"
#include "core/base/net/SocketError.h"

namespace net {

TIdIOHandlerStack::~TIdIOHandlerStack() { Close(); }

void TIdIOHandlerStack::Open() {
    Close();
    buffer_.clear();
    stream_.Connect(host_, port_, connectTimeout_);
}

void TIdIOHandlerStack::Close() { stream_.Close(); }

std::int32_t TIdIOHandlerStack::WaitBoundMs() const {
    // 0, -1 and -2 mean no limit; so does any other negative value, as the safer reading
    // of a setting that has no bound to offer.
    return readTimeout_ > 0 ? readTimeout_ : -1;
}

bool TIdIOHandlerStack::ReceiveInto(std::int32_t& code) {
    // Made once and never zeroed: only what a receive wrote is ever read from it.
    if (!chunk_) chunk_.reset(new std::byte[kReceiveChunk]);
    std::size_t received = 0;
    code = stream_.Receive(chunk_.get(), kReceiveChunk, received);
    buffer_.insert(buffer_.end(), chunk_.get(), chunk_.get() + received);
    return code != 0 || received > 0;
}

void TIdIOHandlerStack::ReadFromSocket() {
    if (!Opened()) throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    bool ready = false;
    if (const std::int32_t code = stream_.WaitReadable(WaitBoundMs(), ready)) {
        RaiseSocketError(code);
    }
    if (!ready) throw EIdReadTimeout("Read timed out.");
    std::int32_t code = 0;
    if (!ReceiveInto(code)) {
        Close();
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
    }
    if (code != 0) RaiseSocketError(code);
}

std::vector<std::byte> TIdIOHandlerStack::ReadBytes(std::size_t count) {
    while (buffer_.size() < count) ReadFromSocket();
    std::vector<std::byte> taken(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

std::uint32_t TIdIOHandlerStack::ReadLongWord(bool convert) {
    const std::vector<std::byte> b = ReadBytes(4);
    if (convert) {
        return (std::to_integer<std::uint32_t>(b[0]) << 24) | (std::to_integer<std::uint32_t>(b[1]) << 16) |
               (std::to_integer<std::uint32_t>(b[2]) << 8) | std::to_integer<std::uint32_t>(b[3]);
    }
    std::uint32_t raw = 0;
    std::copy(b.begin(), b.end(), reinterpret_cast<std::byte*>(&raw));
    return raw;
}

std::int32_t TIdIOHandlerStack::TakeInArrived() {
    // Bounded, so that a peer that keeps sending cannot hold the close up for long.
    constexpr int kMostRounds = 16;
    for (int round = 0; round < kMostRounds && Opened(); ++round) {
        bool ready = false;
        if (const std::int32_t code = stream_.WaitReadable(0, ready)) return code;
        if (!ready) return 0;
        std::int32_t code = 0;
        if (!ReceiveInto(code)) {
            Close();
            return 0;
        }
        if (code != 0) return code;
    }
    return 0;
}

}  // namespace net
