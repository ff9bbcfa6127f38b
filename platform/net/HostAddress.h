#pragma once
// How a Host setting becomes an IPv4 address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Four decimal numbers 0..255 of one to three digits each, separated by single dots,
// nothing before or after; the address in host byte order. Anything else (blanks, a
// trailing dot, hex or short forms, IPv6) is not a dotted address.
std::optional<std::uint32_t> ParseDottedIPv4(std::string_view text);

// "LOCALHOST" in any mix of letter case.
bool IsLocalhostName(std::string_view text);

constexpr std::uint32_t kLoopbackIPv4 = 0x7F000001;  // 127.0.0.1

// The server's address: a dotted address as it is, LOCALHOST as 127.0.0.1, else the
// resolver's first IPv4 answer. A failed look-up raises EIdSocketError with its code.
std::uint32_t FindServerAddress(const std::string& host);

}  // namespace net
