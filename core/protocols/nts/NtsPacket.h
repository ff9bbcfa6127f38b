#pragma once
// NTS extension fields in NTP packets (RFC 8915, 5; field layout of RFC 7822): the
// request's Unique Identifier, cookie, cookie placeholders and authenticator, and the
// checks of a reply. Free of any I/O.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/CookieBounds.h"

namespace nts {

namespace ef {
constexpr std::uint16_t kUniqueIdentifier = 0x0104;
constexpr std::uint16_t kCookie = 0x0204;
constexpr std::uint16_t kCookiePlaceholder = 0x0304;
constexpr std::uint16_t kAuthenticator = 0x0404;
}  // namespace ef

constexpr std::size_t kUniqueIdSize = 32;
constexpr std::size_t kNonceSize = 16;

// One extension field: type, length (header included, a multiple of 4) and the body
// padded with zeros to the length.
void PutExtensionField(Bytes& out, std::uint16_t type, ByteView body);

// The request: the 48-byte header, then Unique Identifier, NTS Cookie, the placeholders
// (each as long as the cookie) and the NTS Authenticator and Encrypted Extension Fields,
// whose nonce is the one given and whose ciphertext is the SIV of an empty plaintext over
// everything before the authenticator, under the client-to-server key.
Bytes EncodeNtsRequest(ByteView header, ByteView uniqueId, ByteView cookie, std::size_t placeholders, ByteView c2sKey,
                       ByteView nonce);

// How a reply that carries our request's timestamp stands.
struct NtsReplyVerdict {
    enum class Kind {
        Authentic,  // echoes our unique identifier and its authenticator verifies
        Nak,        // an NTSN kiss-o'-death that echoes our unique identifier: the cookie was refused
        Refused,    // not to be trusted; reason says why
    };
    Kind kind = Kind::Refused;
    std::string reason;
    // Authentic: the cookies from the encrypted fields, in order.
    std::vector<Bytes> cookies;
};

// Checks a reply (at least 48 bytes): the extension fields after the header up to the
// authenticator must be well formed and include our unique identifier; the authenticator
// must verify under the server-to-client key with the reply up to it as associated data,
// and its ciphertext must be longer than the SIV (a server always sends a cookie, so an
// empty plaintext is refused here). Fields after the authenticator are not read: nothing
// in them is trusted. New cookies come from the NTS Cookie fields of the plaintext: the first
// kCookiesWanted of at most kMaxCookieBytes; empty and longer ones are passed over.
NtsReplyVerdict VerifyNtsReply(ByteView datagram, ByteView uniqueId, ByteView s2cKey);

}  // namespace nts
