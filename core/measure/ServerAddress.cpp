#include "core/measure/ServerAddress.h"

#include <algorithm>
#include <cctype>
#include <tuple>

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

// "[v6]", "[v6]:port", "host", "host:port", or a bare IPv6 address (two colons or more,
// no port); defaultPort when the text gives none. False for anything else.
bool SplitHostPort(const std::string& text, std::uint16_t defaultPort, std::string& host, std::uint16_t& port) {
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close == 1) return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (rest.empty()) {
            port = defaultPort;
            return true;
        }
        if (rest.front() != ':') return false;
        rest.erase(0, 1);
    } else {
        const auto colon = text.find(':');
        if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
            host = text;  // no port, or an IPv6 address without brackets
            port = defaultPort;
            return !host.empty();
        }
        host = text.substr(0, colon);
        rest = text.substr(colon + 1);
        if (host.empty()) return false;
    }
    port = ParsePort(rest);
    return port != 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

ServerAddress ParseServerAddress(const std::string& text, ServerProtocol plainProtocol) {
    ServerAddress address;
    static const std::string kNtpScheme = "ntp://";
    static const std::string kNtsScheme = "nts://";
    for (const auto& [scheme, protocol, port] : {std::tuple{kNtpScheme, ServerProtocol::Sntp, kSntpDefaultPort},
                                                 std::tuple{kNtsScheme, ServerProtocol::Nts, kNtsDefaultPort}}) {
        if (!StartsWithNoCase(text, scheme)) continue;
        address.protocol = protocol;
        const std::string authority = text.substr(scheme.size());
        if (HasBlank(authority) || !SplitHostPort(authority, port, address.host, address.port)) {
            return {ServerProtocol::Invalid, text, 0};
        }
        return address;
    }

    // Without a scheme a colon introduces a port, unless the text is an IPv6 address
    // without brackets; a text with no port goes to the Time Protocol client unchanged.
    const auto colon = text.find(':');
    const bool bracketed = !text.empty() && text.front() == '[' && text.find("]:") != std::string::npos;
    const bool onePort = colon != std::string::npos && text.find(':', colon + 1) == std::string::npos;
    address.protocol = plainProtocol;
    if (!bracketed && !onePort) {
        address.host = text;
        return address;
    }
    if (!SplitHostPort(text, 0, address.host, address.port) || address.port == 0) {
        return {ServerProtocol::Invalid, text, 0};
    }
    return address;
}

}  // namespace sources
