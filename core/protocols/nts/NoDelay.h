#pragma once
// Turns off Nagle's algorithm on a connected TCP socket, one implementation per system
// (no_delay_posix.cpp, no_delay_windows.cpp). The key exchange is a few small records each
// way: with Nagle, the request waits behind the handshake's last flight for a delayed
// acknowledgement (40 ms on Linux).

#include "core/base/net/SocketApi.h"

namespace nts {

// Best effort: a socket that refuses is only slower.
void DisableNagle(net::sock::Handle handle);

}  // namespace nts
