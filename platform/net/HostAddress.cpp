/*
 * Turns host text into one IPv4 address in host byte order. The literal forms are tried first, so
 * a dotted address or localhost costs no look-up. Only the resolver step can end in
 * RaiseSocketError.
 */
#include "platform/net/HostAddress.h"

#include "platform/net/SocketApi.h"
#include "platform/net/SocketError.h"

namespace net {

std::optional<std::uint32_t> ParseDottedIPv4(std::string_view text) {
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        int digits = 0;
        // A fourth digit stays unread and fails the dot or end check; "010" is decimal 10, not
        // octal.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        address = (address << 8) | value;
    }
    if (pos != text.size()) return std::nullopt;
    return address;
}

bool IsLocalhostName(std::string_view text) {
    constexpr std::string_view kName = "LOCALHOST";
    if (text.size() != kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        char c = text[i];
        // Folds ASCII only, so the locale has no say.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kName[i]) return false;
    }
    return true;
}

std::uint32_t FindServerAddress(const std::string& host) {
    if (const auto dotted = ParseDottedIPv4(host)) return *dotted;
    if (IsLocalhostName(host)) return kLoopbackIPv4;
    std::uint32_t address = 0;
    if (const std::int32_t code = sock::ResolveIPv4(host, address)) RaiseSocketError(code);
    return address;
}

}  // namespace net
