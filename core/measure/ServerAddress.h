#pragma once
// ServerAddress: what the window's server box names. "ntp://host[:port]" (an IPv6
// address in brackets, "ntp://[::1]:123") asks with SNTP; "host:port" ("[::1]:37") asks
// the Time Protocol on that port; anything else is a host for the Time Protocol client,
// handed over exactly as typed.

#include <cstdint>
#include <string>

namespace sources {

enum class ServerProtocol {
    TimeProtocol,     // TCP, RFC 868
    TimeProtocolUdp,  // UDP, RFC 868 (rdate -u)
    Sntp,             // NTPv4 client mode over UDP
    Nts,              // NTPv4 secured by Network Time Security: the port is the key exchange's
    Invalid,          // a scheme or a port that cannot be used; nothing is asked
};

constexpr std::uint16_t kSntpDefaultPort = 123;
constexpr std::uint16_t kNtsDefaultPort = 4460;

struct ServerAddress {
    ServerProtocol protocol = ServerProtocol::TimeProtocol;
    std::string host;        // without brackets; as typed (blanks too) for a plain host
    std::uint16_t port = 0;  // 0: the Time Protocol client keeps its own port
};

// Never raises: a text that names no usable server comes back Invalid. plainProtocol is
// the protocol of a text without a scheme, "host" or "host:port" (sarnovik-cli's -n, -u and
// --nts make it SNTP, the Time Protocol over UDP or NTS); "ntp://" always asks with SNTP,
// "nts://host[:port]" with NTS (the key exchange on 4460 unless a port is given).
ServerAddress ParseServerAddress(const std::string& text, ServerProtocol plainProtocol = ServerProtocol::TimeProtocol);

}  // namespace sources
