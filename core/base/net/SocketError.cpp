/*
 * Turns a Windows Sockets code into a message and an exception that carries both: 10061 gives
 * "Socket Error # 10061", a line break and "Connection refused."
 */
#include "core/base/net/SocketError.h"

#include "core/base/net/IdException.h"
#include "core/base/net/WsaCodes.h"

namespace net {

std::string SocketErrorMessage(std::int32_t code) {
    return "Socket Error # " + std::to_string(code) + "\r\n" + SocketErrorText(code);
}

bool WouldBlock(std::int32_t code) { return code == wsa::WSAEWOULDBLOCK; }

void RaiseSocketError(std::int32_t code) {
    if (code == wsa::WSAENOTSOCK) throw EIdNotASocket(code, SocketErrorMessage(code));
    throw EIdSocketError(code, SocketErrorMessage(code));
}

}  // namespace net
