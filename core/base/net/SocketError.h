#pragma once
// Socket error texts and the exceptions built from a Windows Sockets code.

#include <cstdint>
#include <string>

namespace net {

// The text of a Windows Sockets code, or an empty text for a code without one.
std::string SocketErrorText(std::int32_t code);

// "Socket Error # <code>\r\n<text>".
std::string SocketErrorMessage(std::int32_t code);

// Raises EIdNotASocket for 10038 and EIdSocketError for every other code.
[[noreturn]] void RaiseSocketError(std::int32_t code);

}  // namespace net
