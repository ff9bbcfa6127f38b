#pragma once
// Socket error texts and the exceptions built from a Windows Sockets code.

#include <cstdint>
#include <string>

namespace net {

// The text of a Windows Sockets code, or an empty text for a code without one.
std::string SocketErrorText(std::int32_t code);

// The code in the words of the system underneath, on one line and without a closing full
// stop: on POSIX systems what strerror and the resolver's gai_strerror say for the errno
// or EAI_* code it was mapped from ("Connection refused", "Temporary failure in name
// resolution"), on Windows the text above. Empty for a code without a text.
std::string SystemErrorText(std::int32_t code);

// "Socket Error # <code>\r\n<text>".
std::string SocketErrorMessage(std::int32_t code);

// Whether the code is the one of a call that would have to wait (WSAEWOULDBLOCK). For files
// that see the system's socket headers, where the codes' names are macros.
bool WouldBlock(std::int32_t code);

// Raises EIdNotASocket for 10038 and EIdSocketError for every other code.
[[noreturn]] void RaiseSocketError(std::int32_t code);

}  // namespace net
