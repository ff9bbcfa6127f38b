/*
 * Sets TCP_NODELAY on a POSIX socket, so small writes need not wait for acknowledgements.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "core/protocols/nts/NoDelay.h"

namespace nts {

void DisableNagle(net::sock::Handle handle) {
    const int on = 1;
    ::setsockopt(static_cast<int>(handle), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace nts
