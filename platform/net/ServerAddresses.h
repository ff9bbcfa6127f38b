#pragma once
// How a Host setting becomes the addresses of a UDP server, IPv4 or IPv6.

#include <string>
#include <vector>

#include "platform/net/SocketApi.h"

namespace net {

// The server's addresses, to be tried in order:
// - a host made only of digits and dots is an IPv4 address in the strict dotted form
//   (ParseDottedIPv4) or nothing: anything else is refused with EIdSocketError 11001,
//   never handed to the resolver, which would read "1.2.3" or "010.1.1.1" its own way;
// - a numeric IPv6 address, bare or in brackets ("::1", "[::1]"), is taken as it is;
// - LOCALHOST in any letter case is 127.0.0.1;
// - any other name goes to the system resolver, IPv4 and IPv6 answers in its order.
// A failed look-up raises EIdSocketError with its code.
std::vector<sock::IpAddress> FindServerAddresses(const std::string& host);

// "a.b.c.d" or "[v6]" with the port: "127.0.0.1:123", "[::1]:123".
std::string EndpointText(const sock::IpAddress& address, std::uint16_t port);

}  // namespace net
