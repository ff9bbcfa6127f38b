/*
 * Keeps the client's connection settings and passes them to the I/O handler, which Connect creates
 * when there is none and reuses until an open fails.
 */
#include "core/base/net/IdTCPClient.h"

#include "core/base/net/IdException.h"

namespace net {

void TIdTCPClientCustom::SetHost(std::string host) {
    host_ = std::move(host);
    if (ioHandler_) ioHandler_->SetHost(host_);
}

void TIdTCPClientCustom::SetPort(std::uint16_t port) {
    port_ = port;
    if (ioHandler_) ioHandler_->SetPort(port_);
}

void TIdTCPClientCustom::Connect() {
    if (Connected()) throw EIdAlreadyConnected("Already connected.");
    if (host_.empty()) throw EIdHostRequired("");
    if (port_ == 0) throw EIdPortRequired("");
    if (!ioHandler_) ioHandler_ = std::make_unique<TIdIOHandlerStack>();
    // All settings are passed again here because the timeout setters store their value only in
    // this object; a change made since the last connect takes effect now.
    ioHandler_->SetHost(host_);
    ioHandler_->SetPort(port_);
    ioHandler_->SetConnectTimeout(connectTimeout_);
    ioHandler_->SetReadTimeout(readTimeout_);
    ioHandler_->SetIPVersion(ipVersion_);
    try {
        ioHandler_->Open();
    } catch (...) {
        ioHandler_.reset();  // its destructor closes whatever Open left
        throw;
    }
}

}  // namespace net
