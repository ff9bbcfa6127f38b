#pragma once
// The forms of a host text that are read without the resolver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Four decimal numbers 0..255 of one to three digits each, separated by single dots,
// nothing before or after; the address in host byte order. Anything else (blanks, a
// trailing dot, hex or short forms, IPv6) is not a dotted address.
std::optional<std::uint32_t> ParseDottedIPv4(std::string_view text);

// True for a text that a resolver would read as a number rather than a name: non-empty,
// and every dot-separated part is decimal digits (possibly none) or "0x" with hex digits.
// Such a text is an address in the strict dotted form or nothing at all.
bool LooksLikeNumericAddress(std::string_view text);

// "LOCALHOST" in any mix of letter case.
bool IsLocalhostName(std::string_view text);

constexpr std::uint32_t kLoopbackIPv4 = 0x7F000001;  // 127.0.0.1

}  // namespace net
