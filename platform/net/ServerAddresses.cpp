/*
 * Tries the literal forms in turn and asks the resolver only when none fits. Literals and
 * localhost give a list of one, while the resolver may give several addresses. Refused text and
 * failed look-ups both leave through RaiseSocketError.
 */
#include "platform/net/ServerAddresses.h"

#include "platform/net/HostAddress.h"
#include "platform/net/SocketError.h"
#include "platform/net/WsaCodes.h"

namespace net {
namespace {

// Also true for empty text, so the caller tests for that first.
bool OnlyDigitsAndDots(const std::string& text) {
    for (const char c : text) {
        if (c != '.' && (c < '0' || c > '9')) return false;
    }
    return true;
}

}  // namespace

std::vector<sock::IpAddress> FindServerAddresses(const std::string& host) {
    if (!host.empty() && OnlyDigitsAndDots(host)) {
        const auto dotted = ParseDottedIPv4(host);
        if (!dotted) RaiseSocketError(wsa::WSAHOST_NOT_FOUND);
        return {sock::IpAddress::FromIPv4(*dotted)};
    }
    std::string bare = host;
    // "[::1]" becomes "::1"; the size test keeps front() and back() off an empty string.
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    sock::IpAddress v6;
    if (sock::ParseNumericIPv6(bare, v6)) return {v6};
    if (bare != host) RaiseSocketError(wsa::WSAHOST_NOT_FOUND);  // brackets hold IPv6 only
    if (IsLocalhostName(host)) return {sock::IpAddress::FromIPv4(kLoopbackIPv4)};
    std::vector<sock::IpAddress> addresses;
    if (const std::int32_t code = sock::ResolveAny(host, addresses)) RaiseSocketError(code);
    return addresses;
}

std::string EndpointText(const sock::IpAddress& address, std::uint16_t port) {
    const std::string text = sock::AddressText(address);
    // Brackets keep the address's own colons apart from the port's.
    if (address.family == sock::IpFamily::IPv6) return "[" + text + "]:" + std::to_string(port);
    return text + ":" + std::to_string(port);
}

}  // namespace net
