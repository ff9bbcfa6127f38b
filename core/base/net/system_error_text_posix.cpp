// A Windows Sockets code read back into the POSIX system's own words: the errno or EAI_*
// code it was made from (ErrnoToWsa.h), as strerror and gai_strerror say it.
#include <errno.h>
#include <netdb.h>

#include <cstring>

#include "core/base/net/ErrnoToWsa.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"

namespace net {
namespace {

// The resolver's codes, each with the EAI_* code that gives it.
int ResolverErrorOf(std::int32_t code) {
    switch (code) {
        case wsa::WSAHOST_NOT_FOUND:
        case wsa::WSANO_DATA:
            return EAI_NONAME;
        case wsa::WSATRY_AGAIN:
            return EAI_AGAIN;
        case wsa::WSANO_RECOVERY:
            return EAI_FAIL;
        default:
            return 0;
    }
}

// Where several errnos give one code, the one a socket call gives most often.
constexpr int kFirstChoices[] = {EACCES, EMFILE, ENOBUFS, ESHUTDOWN, EAGAIN, EOPNOTSUPP};

// Above every errno the system defines; the search for the first one that maps onto a
// code stops here.
constexpr int kLastErrno = 4096;

}  // namespace

std::string SystemErrorText(std::int32_t code) {
    if (const int resolver = ResolverErrorOf(code)) return ::gai_strerror(resolver);
    for (const int error : kFirstChoices) {
        if (WsaCodeFromErrno(error) == code) return std::strerror(error);
    }
    for (int error = 1; error < kLastErrno; ++error) {
        if (WsaCodeFromErrno(error) == code && error != code) return std::strerror(error);
    }
    // An errno without a Windows Sockets counterpart is passed on as it is.
    if (code > 0 && code < kLastErrno && WsaCodeFromErrno(code) == code) return std::strerror(code);
    return {};
}

}  // namespace net
