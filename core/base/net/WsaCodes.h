/*
 * Defines the error numbers as typed constants in their own namespace, so code on any system can
 * compare and report them without the Windows headers. Where those headers are included, their
 * macros of the same names would replace these identifiers; such code can call WouldBlock instead.
 */
#pragma once
// Windows Sockets error codes. Every socket failure of this layer is reported with one of
// these numbers, whatever the system underneath, so messages read the same everywhere.

#include <cstdint>

namespace net::wsa {

// Up to WSAEHOSTUNREACH the numbers are 10000 plus the classic BSD errno, so 4 becomes 10004.
// Other systems number their errno values differently, so adding 10000 to a native errno is no
// general conversion.
constexpr std::int32_t WSAEINTR = 10004;
constexpr std::int32_t WSAEBADF = 10009;
constexpr std::int32_t WSAEACCES = 10013;
constexpr std::int32_t WSAEFAULT = 10014;
constexpr std::int32_t WSAEINVAL = 10022;
constexpr std::int32_t WSAEMFILE = 10024;
// Means "wait and try again": TcpStream::SendAll and UdpClient::ReceiveUntil loop on it instead of
// failing.
constexpr std::int32_t WSAEWOULDBLOCK = 10035;
constexpr std::int32_t WSAEINPROGRESS = 10036;
constexpr std::int32_t WSAEALREADY = 10037;
constexpr std::int32_t WSAENOTSOCK = 10038;
constexpr std::int32_t WSAEDESTADDRREQ = 10039;
constexpr std::int32_t WSAEMSGSIZE = 10040;
constexpr std::int32_t WSAEPROTOTYPE = 10041;
constexpr std::int32_t WSAENOPROTOOPT = 10042;
constexpr std::int32_t WSAEPROTONOSUPPORT = 10043;
constexpr std::int32_t WSAESOCKTNOSUPPORT = 10044;
constexpr std::int32_t WSAEOPNOTSUPP = 10045;
constexpr std::int32_t WSAEPFNOSUPPORT = 10046;
constexpr std::int32_t WSAEAFNOSUPPORT = 10047;
constexpr std::int32_t WSAEADDRINUSE = 10048;
constexpr std::int32_t WSAEADDRNOTAVAIL = 10049;
constexpr std::int32_t WSAENETDOWN = 10050;
constexpr std::int32_t WSAENETUNREACH = 10051;
constexpr std::int32_t WSAENETRESET = 10052;
constexpr std::int32_t WSAECONNABORTED = 10053;
constexpr std::int32_t WSAECONNRESET = 10054;
constexpr std::int32_t WSAENOBUFS = 10055;
constexpr std::int32_t WSAEISCONN = 10056;
constexpr std::int32_t WSAENOTCONN = 10057;
constexpr std::int32_t WSAESHUTDOWN = 10058;
constexpr std::int32_t WSAETOOMANYREFS = 10059;
// Does not always come from a socket call: TcpStream also sets it when its own connect bound or a
// send wait runs out.
constexpr std::int32_t WSAETIMEDOUT = 10060;
constexpr std::int32_t WSAECONNREFUSED = 10061;
constexpr std::int32_t WSAELOOP = 10062;
constexpr std::int32_t WSAENAMETOOLONG = 10063;
constexpr std::int32_t WSAEHOSTDOWN = 10064;
constexpr std::int32_t WSAEHOSTUNREACH = 10065;
constexpr std::int32_t WSASYSNOTREADY = 10091;
constexpr std::int32_t WSAVERNOTSUPPORTED = 10092;
constexpr std::int32_t WSANOTINITIALISED = 10093;
constexpr std::int32_t WSATYPE_NOT_FOUND = 10109;
// The resolver's codes.
constexpr std::int32_t WSAHOST_NOT_FOUND = 11001;
constexpr std::int32_t WSATRY_AGAIN = 11002;
constexpr std::int32_t WSANO_RECOVERY = 11003;
constexpr std::int32_t WSANO_DATA = 11004;

}  // namespace net::wsa
