#include "core/measure/ServerAddress.h"

#include <algorithm>
#include <cctype>

#include "core/base/net/HostAddress.h"
#include "core/protocols/nts/KeyExchange.h"
#include "core/protocols/rfc868/TimeProtocol.h"
#include "core/protocols/sntp/SntpClient.h"

namespace sources {

namespace {

// 1 to 65535 in decimal digits alone; 0 for anything else.
std::uint16_t ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

bool HasBlank(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

ServerAddress Invalid(const std::string& text, AddressFault fault) { return {ServerProtocol::Invalid, text, 0, fault}; }

// "[v6]", "[v6]:port", "host", "host:port", or a bare IPv6 address (two colons or more, no
// port). The host is set as typed, without brackets; the port stays 0 when none is given.
AddressFault SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    const auto open = text.find('[');
    const auto close = text.find(']');
    if ((open == std::string::npos) != (close == std::string::npos) || (open != std::string::npos && close < open)) {
        return AddressFault::UnbalancedBracket;
    }
    std::string rest;
    if (open != std::string::npos) {
        // Brackets hold an IPv6 address, at the start, and only a port may follow them.
        host = text.substr(open + 1, close - open - 1);
        rest = text.substr(close + 1);
        if (open != 0 || host.find(':') == std::string::npos || host.find_first_of("[]") != std::string::npos) {
            return AddressFault::NotIPv6InBrackets;
        }
        if (rest.empty()) return AddressFault::None;
        if (rest.front() != ':') return AddressFault::NotIPv6InBrackets;
        rest.erase(0, 1);
    } else {
        const auto colon = text.find(':');
        if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
            host = text;  // no port, or an IPv6 address without brackets
            return AddressFault::None;
        }
        host = text.substr(0, colon);
        rest = text.substr(colon + 1);
        if (host.empty()) return AddressFault::BadHost;
    }
    port = ParsePort(rest);
    return port != 0 ? AddressFault::None : AddressFault::BadPort;
}

}  // namespace

std::uint16_t DefaultPort(ServerProtocol protocol) {
    switch (protocol) {
        case ServerProtocol::TimeProtocol:
        case ServerProtocol::TimeProtocolUdp:
            return timeclient::kTimeProtocolPort;
        case ServerProtocol::Sntp:
            return sntp::kNtpPort;
        case ServerProtocol::Nts:
            return nts::kNtsKePort;
        case ServerProtocol::Invalid:
            break;
    }
    return 0;
}

ServerAddress ParseServerAddress(const std::string& text, ServerProtocol plainProtocol) {
    ServerAddress address;
    address.protocol = plainProtocol;
    std::string authority = text;
    const auto schemeEnd = text.find("://");
    if (schemeEnd != std::string::npos) {
        if (StartsWithNoCase(text, "ntp://")) {
            address.protocol = ServerProtocol::Sntp;
        } else if (StartsWithNoCase(text, "nts://")) {
            address.protocol = ServerProtocol::Nts;
        } else {
            return Invalid(text, AddressFault::UnknownScheme);
        }
        authority = text.substr(schemeEnd + 3);
        if (authority.empty() || HasBlank(authority)) return Invalid(text, AddressFault::BadHost);
    }
    if (const AddressFault fault = SplitHostPort(authority, address.host, address.port); fault != AddressFault::None) {
        return Invalid(text, fault);
    }
    if (schemeEnd != std::string::npos && address.host.empty()) return Invalid(text, AddressFault::BadHost);
    // A resolver would read such numbers in octal or hexadecimal: an address in the strict
    // dotted form or nothing at all.
    if (net::LooksLikeNumericAddress(address.host) && !net::ParseDottedIPv4(address.host)) {
        return Invalid(address.host, AddressFault::NotIPv4);
    }
    if (schemeEnd != std::string::npos && address.port == 0) address.port = DefaultPort(address.protocol);
    return address;
}

}  // namespace sources
