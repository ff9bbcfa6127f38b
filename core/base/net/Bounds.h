#pragma once
// The bounds a query waits within unless told otherwise, shared by every client above.

#include <cstdint>

namespace net {

// Each wait for a server's answer, in milliseconds.
constexpr std::int32_t kDefaultReadTimeoutMs = 2500;

// The wait for a TCP connection, in milliseconds: a user waiting on a window or a script
// expects an answer within seconds, not the system's two minutes.
constexpr std::int32_t kDefaultConnectTimeoutMs = 5000;

}  // namespace net
