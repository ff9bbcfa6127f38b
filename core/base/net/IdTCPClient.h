#pragma once
// TIdTCPClientCustom: a TCP client that connects its I/O handler to Host and Port.

#include <cstdint>
#include <string>

#include "core/base/net/IdTCPConnection.h"

namespace net {

class TIdTCPClientCustom : public TIdTCPConnection {
public:
    TIdTCPClientCustom() = default;

    // A dotted IPv4 address or a host name, kept exactly as set.
    const std::string& Host() const { return host_; }
    void SetHost(std::string host);
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port);
    // Milliseconds; 0 leaves the bound of the connect to the system.
    std::int32_t ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(std::int32_t ms) { connectTimeout_ = ms; }
    // Handed to the handler at each connect; -1 waits without limit.
    std::int32_t ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(std::int32_t ms) { readTimeout_ = ms; }
    TIdIPVersion IPVersion() const { return ipVersion_; }

    // Refuses with EIdAlreadyConnected, EIdHostRequired or EIdPortRequired (in that order,
    // changing nothing); else makes the handler if there is none and opens it. A failed
    // open destroys the handler and passes the exception on.
    void Connect();

private:
    std::string host_;
    std::uint16_t port_ = 0;
    std::int32_t connectTimeout_ = 0;
    std::int32_t readTimeout_ = IdTimeoutDefault;
    TIdIPVersion ipVersion_ = TIdIPVersion::Id_IPv4;
};

}  // namespace net
