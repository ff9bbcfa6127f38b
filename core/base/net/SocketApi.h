#pragma once
// The operating system's sockets, reduced to what the TCP and UDP clients need, for IPv4
// and IPv6 alike. One back end per system, chosen by the build: socket_posix.cpp and
// socket_udp_linux.cpp, or socket_windows.cpp and socket_udp_windows.cpp. Every call
// reports failure as a Windows Sockets code and success as 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net::sock {

using Handle = std::intptr_t;
constexpr Handle kInvalidHandle = -1;

enum class IpFamily : std::uint8_t { IPv4, IPv6 };

// An IPv4 or IPv6 address. IPv4 uses the first four bytes (network order); scopeId is the
// interface of an IPv6 link-local address, 0 otherwise.
struct IpAddress {
    IpFamily family = IpFamily::IPv4;
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scopeId = 0;

    static IpAddress FromIPv4(std::uint32_t hostOrder) {
        IpAddress a;
        a.bytes[0] = static_cast<std::uint8_t>(hostOrder >> 24);
        a.bytes[1] = static_cast<std::uint8_t>(hostOrder >> 16);
        a.bytes[2] = static_cast<std::uint8_t>(hostOrder >> 8);
        a.bytes[3] = static_cast<std::uint8_t>(hostOrder);
        return a;
    }
    bool operator==(const IpAddress&) const = default;
};

// Starts and stops the system's socket layer for the whole process. On failure the
// start returns a code and a text that tells why.
std::int32_t StartLayer(std::string& why);
void StopLayer();

// --- the resolver and address texts (socket_posix.cpp, socket_windows.cpp) ---

// The system resolver, IPv4 and IPv6 answers in the resolver's order, each address once.
std::int32_t Resolve(const std::string& name, std::vector<IpAddress>& addresses);
// A numeric IPv6 address, with an optional %zone; false when the text is not one.
bool ParseNumericIPv6(const std::string& text, IpAddress& address);
// The usual text form: dotted for IPv4, RFC 5952 for IPv6 (without the zone).
std::string AddressText(const IpAddress& address);

// --- TCP (socket_posix.cpp, socket_windows.cpp) ---

// A TCP stream socket of the family, not inherited by child processes.
std::int32_t OpenTcp(IpFamily family, Handle& handle);
// Binds to any local address of the family and a port the system picks.
std::int32_t BindAny(Handle handle, IpFamily family);
// timeoutMs 0 or below: one blocking connect, bounded by the system; above 0: gives up
// with WSAETIMEDOUT after that many milliseconds. The socket is blocking afterwards.
std::int32_t Connect(Handle handle, const IpAddress& address, std::uint16_t port, std::int32_t timeoutMs);
// Waits until the socket has something to read (data, the peer's close or an error), or
// can take more to send. timeoutMs below 0 waits without limit, 0 does not wait. ready
// tells the outcome.
std::int32_t WaitReadable(Handle handle, std::int32_t timeoutMs, bool& ready);
std::int32_t WaitWritable(Handle handle, std::int32_t timeoutMs, bool& ready);
// One receive of at most capacity bytes; received 0 means the peer has closed its side.
std::int32_t Receive(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received);
// One send of at most size bytes; sent tells how many left. Never raises a signal.
std::int32_t Send(Handle handle, const std::byte* data, std::size_t size, std::size_t& sent);
// Switches the socket between blocking and non-blocking calls.
std::int32_t SetBlocking(Handle handle, bool blocking);
// Both ignore errors: the socket is going away.
void ShutdownSend(Handle handle);
void Close(Handle handle);

// --- UDP (socket_udp_linux.cpp, socket_udp_windows.cpp) ---

// A UDP socket of the family, not inherited by child processes. Where the system can,
// each datagram it takes in is stamped with the moment of its arrival.
std::int32_t OpenUdp(IpFamily family, Handle& handle);
// Fixes the peer of a UDP socket: sends go to it, and datagrams from any other address or
// port are dropped by the system. A "port unreachable" answer to a later send is then
// reported by the next receive as WSAECONNREFUSED (10061) on every system.
std::int32_t ConnectUdp(Handle handle, const IpAddress& address, std::uint16_t port);
// One datagram to the connected peer.
std::int32_t SendDatagram(Handle handle, const std::byte* data, std::size_t size);
// The same, with the moment the system sent it (ns since 1970 on the real-time clock),
// or 0 where the system does not say or has not said yet.
std::int32_t SendDatagramStamped(Handle handle, const std::byte* data, std::size_t size, std::int64_t& sentUnixNs);
// One datagram from the connected peer, without waiting: WSAEWOULDBLOCK when none is
// there after all (a wake-up for something else); truncated when it was longer than
// capacity (the first capacity bytes are kept). arrivalUnixNs: when the system took it in,
// in ns since 1970 on the real-time clock, or 0 where the system does not say.
std::int32_t ReceiveDatagram(Handle handle, std::byte* data, std::size_t capacity, std::size_t& received,
                             bool& truncated, std::int64_t& arrivalUnixNs);

}  // namespace net::sock
