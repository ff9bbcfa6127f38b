#pragma once
// The POSIX socket layer's numbers mapped onto Windows Sockets codes.

#include <cstdint>

namespace net {

// A socket call's errno as a Windows Sockets code. An errno without a counterpart is
// passed through unchanged: it has no text, so the message still shows the number.
std::int32_t WsaCodeFromErrno(int error);

// A getaddrinfo result (EAI_*) as a Windows Sockets code; systemErrno is read for
// EAI_SYSTEM only.
std::int32_t WsaCodeFromResolverError(int resolverError, int systemErrno);

}  // namespace net
