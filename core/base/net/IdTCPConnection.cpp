/*
 * Ties a connection's state to its handler and orders the steps of a disconnect.
 */
#include "core/base/net/IdTCPConnection.h"

#include "core/base/net/SocketError.h"

namespace net {

TIdTCPConnection::~TIdTCPConnection() = default;

bool TIdTCPConnection::Connected() const { return ioHandler_ && ioHandler_->Opened(); }

void TIdTCPConnection::Disconnect() {
    if (!ioHandler_) return;
    std::int32_t pending = 0;
    // Kept rather than raised here, so that the error cannot skip the close.
    if (ioHandler_->Opened()) pending = ioHandler_->TakeInArrived();
    ioHandler_->Close();
    ioHandler_->DiscardInput();
    if (pending != 0) RaiseSocketError(pending);
}

}  // namespace net
