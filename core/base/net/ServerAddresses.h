#pragma once
// How a Host setting becomes the addresses of a server, IPv4 or IPv6, for TCP and UDP alike.

#include <string>
#include <vector>

#include "core/base/net/SocketApi.h"

namespace net {

// The server's addresses, to be tried in order:
// - a text that a resolver would read as a number (digits and dots, or hex parts) must be
//   an IPv4 address in the strict dotted form (ParseDottedIPv4); anything else ("1.2.3",
//   "0127.0.0.1", "0x7f.1") raises EIdNotAnIPv4Address (code 11001) and never reaches the
//   resolver, which would read it in another base;
// - a numeric IPv6 address, bare or in brackets ("::1", "[::1]"), is taken as it is;
//   brackets around anything else are refused with 11001;
// - LOCALHOST in any letter case is 127.0.0.1;
// - any other name goes to the system resolver, IPv4 and IPv6 answers in its order.
// A failed look-up raises EIdSocketError with its code.
std::vector<sock::IpAddress> FindServerAddresses(const std::string& host);

// "a.b.c.d" or "[v6]" with the port: "127.0.0.1:123", "[::1]:123".
std::string EndpointText(const sock::IpAddress& address, std::uint16_t port);

}  // namespace net
