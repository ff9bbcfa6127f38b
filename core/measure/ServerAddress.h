#pragma once
// ServerAddress: the one reading of an address text, for the window's server box and for
// every HOST of sarnovik-cli. "ntp://host[:port]" asks with SNTP, "nts://host[:port]" with
// NTS; "host:port" and "[IPv6]:port" ask the plain protocol on that port; "host", "[IPv6]"
// and a bare IPv6 address ask it on its own port. A host is handed to the clients as
// typed (blanks too), an IPv6 address without its brackets.

#include <cstdint>
#include <string>

#include "core/base/rtl/Exception.h"

namespace sources {

enum class ServerProtocol {
    TimeProtocol,     // TCP, RFC 868
    TimeProtocolUdp,  // UDP, RFC 868 (rdate -u)
    Sntp,             // NTPv4 client mode over UDP
    Nts,              // NTPv4 secured by Network Time Security: the port is the key exchange's
    Invalid,          // a text that names no server that can be asked; nothing is asked
};

// Why a text is Invalid.
enum class AddressFault {
    None,
    UnknownScheme,      // "scheme://..." with a scheme other than ntp and nts
    UnbalancedBracket,  // a '[' without its ']', or a ']' without its '['
    NotIPv6InBrackets,  // brackets around anything but an IPv6 address, or text after the ']'
    BadPort,            // a port that is not 1 to 65535 in decimal digits
    BadHost,            // no host before the port or after the scheme, blanks after a scheme
    NotIPv4,            // numbers a resolver would read in octal or hex ("0127.0.0.1", "2130706433")
};

struct ServerAddress {
    ServerProtocol protocol = ServerProtocol::TimeProtocol;
    std::string host;        // without brackets; as typed (blanks too) for a plain host; for an
                             // Invalid text the text, or with NotIPv4 the host that is no address
    std::uint16_t port = 0;  // 0: the client keeps its own port (DefaultPort unless told otherwise)
    AddressFault fault = AddressFault::None;
};

// The port a protocol is asked on unless an address or a setting says otherwise: 37 for
// the Time Protocol, 123 for SNTP, 4460 (the key exchange's) for NTS; 0 for Invalid.
std::uint16_t DefaultPort(ServerProtocol protocol);

// Never raises: a text that names no usable server comes back Invalid, with its fault.
// plainProtocol is the protocol of a text without a scheme (sarnovik-cli's -n, -u and --nts
// make it SNTP, the Time Protocol over UDP or NTS). An empty text is a plain host without a
// name (the client then says that a host is required). A scheme's address without a port
// takes the scheme's DefaultPort.
ServerAddress ParseServerAddress(const std::string& text, ServerProtocol plainProtocol = ServerProtocol::TimeProtocol);

// Raised by a measurement of an Invalid address: nothing was asked.
RTL_DECLARE_EXCEPTION(EServerAddress, rtl::EIdException);

}  // namespace sources
