#pragma once
// The 48-byte NTP header (RFC 5905, 7.3): the client's request and the server's answer,
// and the checks an answer must pass. Free of any I/O.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/protocols/sntp/NtpTime.h"

namespace sntp {

constexpr std::size_t kNtpHeaderSize = 48;
constexpr std::uint8_t kModeClient = 3;
constexpr std::uint8_t kModeServer = 4;
constexpr std::uint8_t kLeapUnsynchronised = 3;

struct NtpHeader {
    std::uint8_t leap = 0;  // 0 none, 1 last minute has 61 s, 2 has 59 s, 3 unsynchronised
    std::uint8_t version = 4;
    std::uint8_t mode = kModeClient;
    std::uint8_t stratum = 0;  // 0 kiss-o'-death, 1 primary, 2..15 secondary, 16 unsynchronised
    std::int8_t poll = 0;
    std::int8_t precision = 0;         // log2 of the server clock's resolution in seconds
    std::uint32_t rootDelay = 0;       // 16.16 seconds
    std::uint32_t rootDispersion = 0;  // 16.16 seconds
    std::uint32_t referenceId = 0;
    NtpTimestamp reference = 0;
    NtpTimestamp origin = 0;
    NtpTimestamp receive = 0;
    NtpTimestamp transmit = 0;
};

// The header in network order, 48 bytes.
std::vector<std::byte> EncodeHeader(const NtpHeader& header);
// The first 48 bytes of a datagram; anything after them (extension fields, a MAC) is
// not read. The datagram must hold at least 48 bytes.
NtpHeader DecodeHeader(const std::vector<std::byte>& datagram);

// A client request (version 4, mode 3) whose transmit timestamp is the one given and
// every other field zero.
NtpHeader ClientRequest(NtpTimestamp transmit);

// The request's transmit timestamp: the send time's whole seconds, and 32 random bits
// for the fraction, so that only an answer to this very request can carry it back.
NtpTimestamp RequestTransmitTimestamp(std::int64_t sendUnixNs, std::uint32_t randomBits);

// The reference identifier as text: for stratum 0 and 1 its four ASCII characters
// ("GPS", "RATE"; NULs at the end dropped, other unprintable bytes as '?'); for a higher
// stratum the IPv4 address of the server's own server in dotted form, or, when the answer
// came over IPv6 (where the field is a hash of an address), eight hex digits.
std::string ReferenceIdText(std::uint8_t stratum, std::uint32_t referenceId, bool overIPv6);

// Why an answer that carries our request's timestamp is refused, in steps with the
// kiss-o'-death between them, since a kiss-o'-death also says leap 3. An empty text when
// the answer passes.
// First: a mode other than server (4), a version other than 3 or 4.
std::string ProtocolFault(const NtpHeader& answer);
// Then the kiss-o'-death: stratum 0 with a printable code in the reference identifier
// (one to four characters from '!' to '~', NULs at the end dropped); empty for any other
// answer, a stratum 0 with a reference of zeros or unprintable bytes included.
std::string KissCode(const NtpHeader& answer);
// Then a server whose clock is not synchronised: leap indicator 3, stratum 0 without a
// kiss-o'-death code, or stratum above 15.
std::string NotSynchronisedFault(const NtpHeader& answer);
// Last: a zero transmit, receive or reference time, a root distance (root delay / 2 + root
// dispersion) of 1 s or more, a precision outside what a clock can have (finer than an NTP
// timestamp's 2^-32 s or coarser than a second).
std::string ClockFault(const NtpHeader& answer);

// The most root distance an answer may carry, in seconds.
constexpr double kMostRootDistanceSeconds = 1.0;
// The precisions a clock can have, as powers of two of seconds.
constexpr int kFinestPrecisionLog2 = -32;
constexpr int kCoarsestPrecisionLog2 = 0;

// Last, with the exchange's times in ns since 1970 (T2, T3 and the reference time read in
// the era nearest T1): a transmit time before the receive time, a reference time later than
// the transmit time, a delay below zero by more than the server's precision.
std::string ExchangeFault(const NtpHeader& answer, std::int64_t t2UnixNs, std::int64_t t3UnixNs,
                          std::int64_t referenceUnixNs, std::int64_t delayNs);

// A 16.16 field in seconds.
double ShortFormatSeconds(std::uint32_t value);

}  // namespace sntp
