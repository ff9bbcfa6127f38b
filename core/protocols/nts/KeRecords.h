#pragma once
// The records of the NTS key exchange (RFC 8915, 4): each is a 16-bit word of the
// critical bit and a 15-bit type, a 16-bit body length and the body. Free of any I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/CookieBounds.h"

namespace nts {

namespace ke {
constexpr std::uint16_t kCritical = 0x8000;
constexpr std::uint16_t kEndOfMessage = 0;
constexpr std::uint16_t kNextProtocol = 1;
constexpr std::uint16_t kError = 2;
constexpr std::uint16_t kWarning = 3;
constexpr std::uint16_t kAeadAlgorithm = 4;
constexpr std::uint16_t kNewCookie = 5;
constexpr std::uint16_t kServer = 6;
constexpr std::uint16_t kPort = 7;
constexpr std::uint16_t kProtocolNtpV4 = 0;
}  // namespace ke

// The most a reply may hold, and the most records in it; a server that sends more is not
// a key-exchange server we can use.
constexpr std::size_t kMaxKeReplyBytes = 64 * 1024;
constexpr std::size_t kMaxKeReplyRecords = 256;

// What the server told: its first kCookiesWanted cookies of at most kMaxCookieBytes in the
// order sent, and where to ask for the time when it
// named another server or port.
struct KeReply {
    std::vector<Bytes> cookies;
    std::optional<std::string> server;
    std::optional<std::uint16_t> port;
};

// Our request: Next Protocol (NTPv4), AEAD Algorithm (AES-SIV-CMAC-256), both critical,
// and End of Message.
Bytes EncodeKeRequest();

// The length of the reply up to and including its End of Message record when the bytes
// hold a complete one, else nothing (more must be read). Raises ENtsKeyExchange as soon
// as the bytes cannot be the start of a usable reply: over the size or record bounds.
std::optional<std::size_t> KeReplyLength(ByteView received);

// The reply's records up to End of Message (bytes after it are not read). Raises
// ENtsKeyExchange for an Error or Warning record (with its code), a critical record of an
// unknown type, a malformed record, a next protocol other than NTPv4 alone, an AEAD
// algorithm other than 15 or none, an empty cookie, and a reply without a cookie that can be
// kept. Cookies longer than kMaxCookieBytes and those beyond the first kCookiesWanted are
// passed over, not refused: a server may send more than we keep, and the reply is still good
// as long as one cookie fits. Unknown records without the critical bit are passed over.
KeReply ParseKeReply(ByteView reply);

}  // namespace nts
