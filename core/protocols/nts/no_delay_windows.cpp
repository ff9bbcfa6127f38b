/*
 * Sets TCP_NODELAY through Winsock, whose setsockopt takes the option as a const char pointer.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "core/protocols/nts/NoDelay.h"

namespace nts {

void DisableNagle(net::sock::Handle handle) {
    const BOOL on = TRUE;
    ::setsockopt(static_cast<SOCKET>(handle), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace nts
