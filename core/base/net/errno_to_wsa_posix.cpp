/*
 * Turns POSIX errno values and getaddrinfo results into Windows Sockets codes, so callers on
 * either system compare the same numbers. Both functions are stateless switches, and the resolver
 * one hands over to the errno one when the resolver blames the system. Several inputs share one
 * output, so the mapping cannot be inverted exactly. SystemErrorText searches it backwards by
 * calling WsaCodeFromErrno on candidate errnos, so a changed case here also changes which message
 * text is found.
 */
#include <errno.h>
#include <netdb.h>

#include "core/base/net/ErrnoToWsa.h"
#include "core/base/net/WsaCodes.h"

namespace net {

std::int32_t WsaCodeFromErrno(int error) {
    using namespace wsa;
    switch (error) {
        case EINTR:
            return WSAEINTR;
        case EBADF:
            return WSAEBADF;
        case EACCES:
        case EPERM:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
#if EWOULDBLOCK != EAGAIN
        // Where both names have one value, as on Linux, a second label would be a duplicate case
        // and not compile.
        case EWOULDBLOCK:
#endif
        case EAGAIN:
            return WSAEWOULDBLOCK;
        case EINPROGRESS:
            return WSAEINPROGRESS;
        case EALREADY:
            return WSAEALREADY;
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EDESTADDRREQ:
            return WSAEDESTADDRREQ;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EPROTOTYPE:
            return WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return WSAESOCKTNOSUPPORT;
#if EOPNOTSUPP != ENOTSUP
        case ENOTSUP:
#endif
        case EOPNOTSUPP:
            return WSAEOPNOTSUPP;
        case EPFNOSUPPORT:
            return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ENETRESET:
            return WSAENETRESET;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
            return WSAECONNRESET;
        // Both read back as ENOBUFS, which SystemErrorText tries first.
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
        // A send after the sending side was shut down gives EPIPE, since MSG_NOSIGNAL suppresses
        // the signal.
        case EPIPE:
            return WSAESHUTDOWN;
        case ETOOMANYREFS:
            return WSAETOOMANYREFS;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case ELOOP:
            return WSAELOOP;
        case ENAMETOOLONG:
            return WSAENAMETOOLONG;
        case EHOSTDOWN:
            return WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return WSAEHOSTUNREACH;
        // Unlisted values pass through, 0 included. SystemErrorText relies on this: ENOENT (2)
        // stays 2 and is then worded by strerror(2).
        default:
            return error;
    }
}

// Call only after a failure: a resolverError of 0 would end in the default as WSANO_RECOVERY.
// systemErrno counts only for EAI_SYSTEM and must be read before another call overwrites errno.
std::int32_t WsaCodeFromResolverError(int resolverError, int systemErrno) {
    using namespace wsa;
    switch (resolverError) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:  // the name exists, but has no IPv4 address
#endif
            return WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_FAIL:
            return WSANO_RECOVERY;
        case EAI_MEMORY:
            return WSAENOBUFS;
        case EAI_FAMILY:
            return WSAEAFNOSUPPORT;
        case EAI_SOCKTYPE:
            return WSAESOCKTNOSUPPORT;
        case EAI_SERVICE:
            return WSATYPE_NOT_FOUND;
        case EAI_BADFLAGS:
            return WSAEINVAL;
        case EAI_SYSTEM:
            return WsaCodeFromErrno(systemErrno);
        // Unlike an unlisted errno, an unknown EAI_* number is not passed on, as it belongs to a
        // different numbering.
        default:
            return WSANO_RECOVERY;
    }
}

}  // namespace net
