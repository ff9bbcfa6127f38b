#pragma once
// The UDP calls of the scripted UDP server, on loopback addresses only (127.0.0.0/8, ::1),
// one implementation per system (loopback_udp_linux.cpp, _windows.cpp). Failures that a
// fixture cannot live with raise std::system_error. Needs a live lo::SocketsUp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/LoopbackSocket.h"

namespace timeserver::lo {

// Where a datagram came from, as the system gave it.
struct UdpPeer {
    std::array<std::uint8_t, 128> storage{};
    int length = 0;
};

// A UDP socket bound to address ("127.0.0.1", "127.0.0.2", "::1") and port; port 0 lets
// the system pick one. port receives the bound port.
Socket BoundUdp(const std::string& address, std::uint16_t& port);
// Like BoundUdp, but returns kNoSocket with the system's code in error when the address
// or port cannot be had (for example ::1 on a system without IPv6).
Socket TryBoundUdp(const std::string& address, std::uint16_t& port, int& error);
// One datagram: its size (0 for an empty one), below 0 on an error. arrivalUnixNs is the
// moment the system took it in (ns since 1970, from the kernel's receive timestamp, as
// NTP servers take it), or 0 where the system does not give one.
long ReceiveFrom(Socket s, std::uint8_t* data, std::size_t size, UdpPeer& from, std::int64_t& arrivalUnixNs);
void SendTo(Socket s, const std::vector<std::uint8_t>& bytes, const UdpPeer& to);

}  // namespace timeserver::lo
