#pragma once
// The Time Protocol's own number (RFC 868), for its TCP and UDP clients alike.

#include <cstdint>

namespace timeclient {

constexpr std::uint16_t kTimeProtocolPort = 37;

}  // namespace timeclient
