#pragma once
// TNtsClient: an NTP client secured by Network Time Security (RFC 8915). A key exchange
// over TLS (NTS-KE) gives two keys and a supply of cookies; each query then sends one
// cookie with an authenticated NTPv4 request over UDP and takes the time only from an
// answer that the server authenticated. Keys and cookies are kept in the client object per
// key-exchange server, so later queries skip the key exchange until the cookies run out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/net/Bounds.h"
#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/KeyExchange.h"
#include "core/protocols/sntp/SntpClient.h"

namespace nts {

struct NtsResult {
    // Offset, delay, stratum, ... as SNTP gives them; server is the NTP endpoint asked
    // ("127.0.0.1:123", "[::1]:123").
    sntp::SntpResult sample;
    // The NTP server as the key exchange named it (default: the key-exchange host and 123).
    std::string ntpHost;
    std::uint16_t ntpPort = 0;
    // This query ran a key exchange.
    bool keyExchanged = false;
};

class TNtsClient {
public:
    TNtsClient();
    ~TNtsClient();
    TNtsClient(const TNtsClient&) = delete;
    TNtsClient& operator=(const TNtsClient&) = delete;

    const std::string& Host() const { return host_; }
    // The key-exchange server: a name, a dotted IPv4 address, or an IPv6 address bare or
    // in brackets.
    void SetHost(std::string host) { host_ = std::move(host); }
    std::uint16_t Port() const { return port_; }
    // The key-exchange port, 4460 by default.
    void SetPort(std::uint16_t port) { port_ = port; }
    // The longest wait in milliseconds for each step of the server (a TLS read or write,
    // the NTP answer); 0 or below: the default, 2500. The whole key exchange, from the
    // connect to its reply's end, is bounded by KeyExchangeDeadlineMs of it: 10 s, or this
    // bound where it is longer.
    std::int32_t Timeout() const { return timeoutMs_; }
    void SetTimeout(std::int32_t ms) { timeoutMs_ = ms; }
    // The longest wait for the TCP connection to the key-exchange server, 5000 by default.
    std::int32_t ConnectTimeout() const { return connectTimeoutMs_; }
    void SetConnectTimeout(std::int32_t ms) { connectTimeoutMs_ = ms; }
    // A PEM file of the authorities to trust instead of the system's.
    const std::string& CaFile() const { return caFile_; }
    void SetCaFile(std::string path) { caFile_ = std::move(path); }

    // One authenticated exchange, after a key exchange when no cookie is held for the
    // host and port. T1 and T4 as TSntpClient::Query reads them. Each cookie is sent once.
    // An answer that refuses our cookie (kiss-o'-death NTSN) drops keys and cookies and
    // the query runs a fresh key exchange and asks once more. Answers that do not carry
    // our request's timestamp and unique identifier with an authenticator that verifies
    // are passed over and the wait goes on. Raises:
    // - EIdHostRequired / EIdPortRequired, EIdSocketError (look-up, connect, socket);
    // - ENtsCertificate, ENtsKeyExchange: the key exchange failed (NtsErrors.h);
    // - ENtsBadAnswer: only answers that were passed over came within the bound (with the
    //   last one's reason), an authentic answer without a new cookie, or NTSN again after
    //   a fresh key exchange;
    // - ESntpKissOfDeath, ESntpBadAnswer: an authentic answer that SNTP's checks refuse;
    // - EIdReadTimeout "Read timed out." when nothing came within the bound.
    NtsResult Query();

    // The NTP server the last Query asked after its key exchange, as the key exchange named
    // it: where a failure of the NTP exchange happened. An empty host when the last Query
    // failed before it asked one (at the key exchange).
    const std::string& NtpHostAsked() const { return ntpHostAsked_; }
    std::uint16_t NtpPortAsked() const { return ntpPortAsked_; }

    // Cookies held for the current host and port.
    std::size_t CookiesHeld() const;
    // Drops every key and cookie held.
    void Forget();

private:
    // What one key exchange gave, for one key-exchange host and port.
    struct ServerState {
        Bytes c2sKey;
        Bytes s2cKey;
        std::deque<Bytes> cookies;
        std::string ntpHost;
        std::uint16_t ntpPort = 0;
    };
    using ServerKey = std::pair<std::string, std::uint16_t>;
    // The state for the current host and port; runs a key exchange when there is none
    // or it has no cookie left.
    ServerState& StateWithCookie(bool& keyExchanged);
    // One request and its answer; false when the server refused the cookie (NTSN).
    bool AskOnce(ServerState& state, NtsResult& result);

    std::string host_;
    std::uint16_t port_ = kNtsKePort;
    std::int32_t timeoutMs_ = sntp::kDefaultTimeoutMs;
    std::int32_t connectTimeoutMs_ = net::kDefaultConnectTimeoutMs;
    std::string caFile_;
    std::map<ServerKey, ServerState> states_;
    std::string ntpHostAsked_;
    std::uint16_t ntpPortAsked_ = 0;
};

}  // namespace nts
