#pragma once
// The operating system's sockets, reduced to what the TCP client needs. One back end per
// system (socket_posix.cpp, later socket_windows.cpp), chosen by the build. Every call
// reports failure as a Windows Sockets code and success as 0.

#include <cstddef>
#include <cstdint>
#include <string>

namespace net::sock {

using Handle = std::intptr_t;
constexpr Handle kInvalidHandle = -1;

// Starts and stops the system's socket layer for the whole process. On failure the
// start returns a code and a text that tells why.
std::int32_t StartLayer(std::string& why);
void StopLayer();

// A TCP stream socket for IPv4, not inherited by child processes.
std::int32_t OpenTcpIPv4(Handle& handle);
// Binds to any local address and a port the system picks.
std::int32_t BindAnyIPv4(Handle handle);
// address in host byte order. timeoutMs 0 or below: one blocking connect, bounded by the
// system; above 0: gives up with WSAETIMEDOUT after that many milliseconds.
std::int32_t ConnectIPv4(Handle handle, std::uint32_t address, std::uint16_t port,
                         std::int32_t timeoutMs);
// Waits until the socket has something to read (data, the peer's close or an error).
// timeoutMs below 0 waits without limit, 0 does not wait. ready tells the outcome.
std::int32_t WaitReadable(Handle handle, std::int32_t timeoutMs, bool& ready);
// One receive of at most capacity bytes; received 0 means the peer has closed its side.
std::int32_t Receive(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received);
// Both ignore errors: the socket is going away.
void ShutdownSend(Handle handle);
void Close(Handle handle);

// The system resolver, IPv4 answers only; the first answer in host byte order.
std::int32_t ResolveIPv4(const std::string& name, std::uint32_t& address);

}  // namespace net::sock
