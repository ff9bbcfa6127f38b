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

// The bound on a whole key exchange, from the connect to the reply's End of Message: a
// server that sends a byte now and then within each wait's bound cannot hold a query for
// longer (chrony bounds its NTS-KE session too).
constexpr std::int32_t kKeyExchangeDeadlineMs = 10'000;

// The whole exchange's bound for a given bound on each wait: 10 s, or the wait's bound
// where that is longer, so that one slow step allowed by the user still fits.
constexpr std::int32_t KeyExchangeDeadlineMs(std::int32_t timeoutMs) {
    return timeoutMs > kKeyExchangeDeadlineMs ? timeoutMs : kKeyExchangeDeadlineMs;
}

struct KeSettings {
    std::string host;  // a name, a dotted IPv4 address, an IPv6 address bare or in brackets
    std::uint16_t port = kNtsKePort;
    std::int32_t connectTimeoutMs = net::kDefaultConnectTimeoutMs;  // 0 or below: the deadline alone
    std::int32_t timeoutMs = net::kDefaultReadTimeoutMs;  // each wait for the server during TLS and the records
    // The whole exchange, the connect included; each wait takes at most what is left of it.
    // 0 or below: kKeyExchangeDeadlineMs.
    std::int32_t deadlineMs = kKeyExchangeDeadlineMs;
    std::string caFile;  // trusted authorities (PEM; TrustFile.h); empty: the system's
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
// - ENtsTrust when the CA file cannot be had (before any connection is made);
// - ENtsCertificate when the certificate is refused;
// - ENtsKeyExchange for anything else: no TLS 1.3 within the bounds, no ntske/1, a reply
//   that is refused (KeRecords.h), the connection closed before End of Message, the
//   deadline passed ("The NTS key exchange with HOST:PORT did not finish within 10 s.");
// - std::bad_alloc when this process (or OpenSSL in it) has no memory left.
KeOutcome RunKeyExchange(const KeSettings& settings);

// Starts OpenSSL (its configuration and algorithms) now, on the calling thread; false when
// it could not. A key exchange starts it when needed, but a program that runs many at once
// calls this first: OpenSSL started by many threads at once, short of memory, can crash.
bool StartTls();

}  // namespace nts
