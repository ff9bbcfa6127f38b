/*
 * Maps Windows Sockets codes to fixed English texts by a linear search through one constant table.
 * The wording is compiled in, so it does not change with the system or its language.
 */
#include <utility>

#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"

namespace net {
namespace {

using namespace wsa;

// The search returns the first match, so a second entry for the same code would never be seen;
// otherwise the order of the entries does not affect the result. SocketErrorMessage appends the
// texts unchanged, so each brings its own closing full stop. A code added to WsaCodes.h needs an
// entry here too, or its message will end without a text.
constexpr std::pair<std::int32_t, const char*> kTexts[] = {
    {WSAEINTR, "Interrupted system call."},
    {WSAEBADF, "Bad file number."},
    {WSAEACCES, "Access denied."},
    {WSAEFAULT, "Buffer fault."},
    {WSAEINVAL, "Invalid argument."},
    {WSAEMFILE, "Too many open files."},
    {WSAEWOULDBLOCK, "Operation would block."},
    {WSAEINPROGRESS, "Operation now in progress."},
    {WSAEALREADY, "Operation already in progress."},
    {WSAENOTSOCK, "Socket operation on non-socket."},
    {WSAEDESTADDRREQ, "Destination address required."},
    {WSAEMSGSIZE, "Message too long."},
    {WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {WSAENOPROTOOPT, "Bad protocol option."},
    {WSAEPROTONOSUPPORT, "Protocol not supported."},
    {WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {WSAEOPNOTSUPP, "Operation not supported on socket."},
    {WSAEPFNOSUPPORT, "Protocol family not supported."},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {WSAEADDRINUSE, "Address already in use."},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {WSAENETDOWN, "Network is down."},
    {WSAENETUNREACH, "Network is unreachable."},
    {WSAENETRESET, "Net dropped connection or reset."},
    {WSAECONNABORTED, "Software caused connection abort."},
    {WSAECONNRESET, "Connection reset by peer."},
    {WSAENOBUFS, "No buffer space available."},
    {WSAEISCONN, "Socket is already connected."},
    {WSAENOTCONN, "Socket is not connected."},
    {WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {WSAETOOMANYREFS, "Too many references, cannot splice."},
    {WSAETIMEDOUT, "Connection timed out."},
    {WSAECONNREFUSED, "Connection refused."},
    {WSAELOOP, "Too many levels of symbolic links."},
    {WSAENAMETOOLONG, "File name too long."},
    {WSAEHOSTDOWN, "Host is down."},
    {WSAEHOSTUNREACH, "No route to host."},
    {WSASYSNOTREADY, "Network subsystem is unavailable."},
    {WSAVERNOTSUPPORTED, "Winsock version out of range."},
    {WSANOTINITIALISED, "Successful WSAStartup not yet performed."},
    {WSATYPE_NOT_FOUND, "Class type not found."},
    {WSAHOST_NOT_FOUND, "Host not found."},
    {WSATRY_AGAIN, "Non-authoritative host not found."},
    {WSANO_RECOVERY, "Non-recoverable error."},
    {WSANO_DATA, "Valid name, no data record of requested type."},
};

}  // namespace

// Looks at the entries in turn and copies the matching text into a new string. A code that is not
// listed, 0 included, runs through the whole table and gives an empty string;
// SocketErrorMessage(0) is then "Socket Error # 0" followed by the line break alone.
std::string SocketErrorText(std::int32_t code) {
    for (const auto& [known, text] : kTexts) {
        if (known == code) return text;
    }
    return {};
}

}  // namespace net
