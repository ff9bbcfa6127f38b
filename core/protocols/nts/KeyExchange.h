#pragma once
// The NTS key exchange client (RFC 8915, 4): TLS 1.3 with ALPN "ntske/1" to the NTS-KE
// server, our request records, the server's reply records, and the two keys exported
// from the TLS session.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/net/Bounds.h"
#include "core/protocols/nts/Aead.h"
#include "core/protocols/sntp/SntpClient.h"

namespace nts {

constexpr std::uint16_t kNtsKePort = 4460;

struct KeSettings {
    std::string host;  // a name, a dotted IPv4 address, an IPv6 address bare or in brackets
    std::uint16_t port = kNtsKePort;
    std::int32_t connectTimeoutMs = net::kDefaultConnectTimeoutMs;
    std::int32_t timeoutMs = net::kDefaultReadTimeoutMs;  // each wait for the server during TLS and the records
    std::string caFile;                                   // trusted authorities (PEM); empty: the system's
};

struct KeOutcome {
    Bytes c2sKey;  // client to server, 32 bytes
    Bytes s2cKey;  // server to client, 32 bytes
    std::vector<Bytes> cookies;
    std::string ntpHost;  // where to ask for the time: as the server named it, else the KE host
    std::uint16_t ntpPort = sntp::kNtpPort;
};

// One key exchange. The server's certificate must chain to a trusted authority and name
// the host (its DNS name, or its IP address when the host is an address); names are also
// sent as SNI. Raises:
// - EIdHostRequired, EIdPortRequired; EIdSocketError for a failed look-up or connect;
// - ENtsCertificate when the certificate is refused;
// - ENtsKeyExchange for anything else: no TLS 1.3 within the bounds, no ntske/1, a reply
//   that is refused (KeRecords.h), the connection closed before End of Message.
KeOutcome RunKeyExchange(const KeSettings& settings);

}  // namespace nts
