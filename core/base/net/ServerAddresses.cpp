/*
 * Turns a host text into addresses by trying one reading after another, and formats an address
 * with its port for display. The first reading that fits ends the search, so the order of the
 * tests decides the result.
 */
#include "core/base/net/ServerAddresses.h"

#include "core/base/net/HostAddress.h"
#include "core/base/net/IdException.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"

namespace net {

EIdNotAnIPv4Address::EIdNotAnIPv4Address(std::string message)
    : EIdSocketError(wsa::WSAHOST_NOT_FOUND, std::move(message)) {}

std::vector<sock::IpAddress> FindServerAddresses(const std::string& host) {
    if (const auto dotted = ParseDottedIPv4(host)) return {sock::IpAddress::FromIPv4(*dotted)};
    // Must stay behind the strict parse: a number-like text that gets this far has already failed
    // it.
    if (LooksLikeNumericAddress(host)) {
        throw EIdNotAnIPv4Address("'" + host +
                                  "' is not an IPv4 address: write four decimal numbers 0 to 255 "
                                  "of up to three digits, separated by dots");
    }
    std::string bare = host;
    // The size test comes first because front() and back() need a non-empty text. "[::1]" becomes
    // "::1".
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    sock::IpAddress v6;
    if (sock::ParseNumericIPv6(bare, v6)) return {v6};
    if (bare != host) RaiseSocketError(wsa::WSAHOST_NOT_FOUND);  // brackets hold IPv6 only
    if (IsLocalhostName(host)) return {sock::IpAddress::FromIPv4(kLoopbackIPv4)};
    std::vector<sock::IpAddress> addresses;
    if (const std::int32_t code = sock::Resolve(host, addresses)) RaiseSocketError(code);
    return addresses;
}

std::string EndpointText(const sock::IpAddress& address, std::uint16_t port) {
    const std::string text = sock::AddressText(address);
    // The brackets keep the port's colon apart from the colons of the address.
    if (address.family == sock::IpFamily::IPv6) return "[" + text + "]:" + std::to_string(port);
    return text + ":" + std::to_string(port);
}

}  // namespace net
