#pragma once
// TIdTCPConnection: a network component that owns an I/O handler and can close it.

#include <memory>

#include "core/base/net/IdIOHandlerStack.h"
#include "core/base/net/SocketLayer.h"

namespace net {

class TIdTCPConnection {
public:
    TIdTCPConnection() = default;
    virtual ~TIdTCPConnection();
    TIdTCPConnection(const TIdTCPConnection&) = delete;
    TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;

    // The handler, or nullptr before the first connect and after a failed one.
    TIdIOHandlerStack* IOHandler() const { return ioHandler_.get(); }
    // True while the handler holds an open socket. Does no I/O.
    bool Connected() const;
    // Takes in what has arrived, closes the socket and drops unread bytes. A socket error
    // met on the way (a reset, say) is raised after the close.
    void Disconnect();

private:
    // Declared first: the socket layer is up before the handler exists and down only
    // after the handler has closed its socket.
    SocketLayerUser socketLayer_;

protected:
    std::unique_ptr<TIdIOHandlerStack> ioHandler_;
};

}  // namespace net
