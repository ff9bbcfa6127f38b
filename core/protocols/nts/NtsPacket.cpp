/*
 * Writes NTS requests and checks replies on plain byte buffers, keeping no state between calls. A
 * request grows field by field behind the header, and its authenticator goes last because it
 * covers the bytes before it. A reply is walked from the end of the NTP header with a
 * bounds-checked field reader, which serves again for the decrypted fields. Cookies are copied out
 * only once the identifier has matched and the authenticator has verified.
 */
#include "core/protocols/nts/NtsPacket.h"

#include <algorithm>
#include <array>

namespace nts {
namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kFieldHeaderSize = 4;

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::uint16_t Get16(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Writes big-endian and keeps only the low 16 bits, so a value must not exceed 65535.
void Put16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

struct Field {
    std::uint16_t type;
    std::size_t start;  // of the field header, from the start of the packet
    ByteView body;      // padding included
};

// The next field at offset at of bytes, or a fault text.
bool NextField(ByteView bytes, std::size_t at, Field& field, std::string& fault) {
    // Needs at <= bytes.size(), or the unsigned subtraction wraps; both loops ensure it by
    // advancing only past fields accepted here.
    if (bytes.size() - at < kFieldHeaderSize) {
        fault = "the reply ends inside an extension field header";
        return false;
    }
    const std::size_t length = Get16(bytes, at + 2);
    // A length below 4 would make the body size wrap, and a zero length would stop the walk from
    // advancing.
    if (length < kFieldHeaderSize || length % 4 != 0) {
        fault = "the reply has an extension field of length " + std::to_string(length);
        return false;
    }
    if (bytes.size() - at < length) {
        fault = "an extension field runs past the end of the reply";
        return false;
    }
    field = Field{Get16(bytes, at), at, bytes.subspan(at + kFieldHeaderSize, length - kFieldHeaderSize)};
    return true;
}

// Stratum 0 marks a kiss-o'-death, whose code is in bytes 12 to 15; the caller checks the size
// first.
bool IsNtsn(ByteView datagram) {
    return datagram[1] == 0 && datagram[12] == 'N' && datagram[13] == 'T' && datagram[14] == 'S' && datagram[15] == 'N';
}

NtsReplyVerdict Refused(std::string reason) {
    NtsReplyVerdict v;
    v.kind = NtsReplyVerdict::Kind::Refused;
    v.reason = std::move(reason);
    return v;
}

}  // namespace

void PutExtensionField(Bytes& out, std::uint16_t type, ByteView body) {
    const std::size_t length = kFieldHeaderSize + Padded(body.size());
    Put16(out, type);
    Put16(out, length);
    out.insert(out.end(), body.begin(), body.end());
    out.resize(out.size() + Padded(body.size()) - body.size(), 0);
}

Bytes EncodeNtsRequest(ByteView header, ByteView uniqueId, ByteView cookie, std::size_t placeholders, ByteView c2sKey,
                       ByteView nonce) {
    Bytes out(header.begin(), header.end());
    PutExtensionField(out, ef::kUniqueIdentifier, uniqueId);
    PutExtensionField(out, ef::kCookie, cookie);
    const Bytes empty(cookie.size(), 0);
    for (std::size_t i = 0; i < placeholders; ++i) PutExtensionField(out, ef::kCookiePlaceholder, empty);

    // Fixes what the authenticator covers: the packet up to here, so no earlier byte may change
    // afterwards.
    const Bytes associated = out;
    const std::array<ByteView, 2> items{ByteView(associated), nonce};
    const Bytes sealed = SivSeal(c2sKey, items, {});
    Bytes body;
    Put16(body, nonce.size());
    Put16(body, sealed.size());
    body.insert(body.end(), nonce.begin(), nonce.end());
    // Pads the nonce alone, as the 4 bytes of lengths before it are already aligned;
    // PutExtensionField pads the sealed part. The two lengths written above stay unpadded.
    body.resize(Padded(body.size()), 0);
    body.insert(body.end(), sealed.begin(), sealed.end());
    PutExtensionField(out, ef::kAuthenticator, body);
    return out;
}

NtsReplyVerdict VerifyNtsReply(ByteView datagram, ByteView uniqueId, ByteView s2cKey) {
    if (datagram.size() < kHeaderSize) return Refused("the reply is shorter than an NTP header");
    bool echoed = false;
    std::size_t at = kHeaderSize;
    std::string fault;
    Field field{};
    for (;;) {
        if (at == datagram.size()) {
            if (!echoed) return Refused("the reply does not echo our unique identifier");
            // Leaving here means field holds no authenticator; the second IsNtsn check returns
            // before it would be read as one.
            if (IsNtsn(datagram)) break;
            return Refused("the reply carries no NTS authenticator");
        }
        if (!NextField(datagram, at, field, fault)) return Refused(fault);
        if (field.type == ef::kAuthenticator) break;
        // The body is compared with its padding, so an identifier whose size is not a multiple of
        // 4 would not match.
        if (field.type == ef::kUniqueIdentifier && field.body.size() == uniqueId.size() &&
            std::equal(field.body.begin(), field.body.end(), uniqueId.begin())) {
            echoed = true;
        }
        at += kFieldHeaderSize + field.body.size();
    }
    if (!echoed) return Refused("the reply does not echo our unique identifier");
    // A kiss-o'-death that refuses our cookie cannot be authenticated: the server could
    // not read the keys from it. Only the echoed identifier ties it to our request.
    if (IsNtsn(datagram)) {
        NtsReplyVerdict v;
        v.kind = NtsReplyVerdict::Kind::Nak;
        return v;
    }

    const ByteView body = field.body;
    if (body.size() < 4) return Refused("the NTS authenticator is too short");
    const std::size_t nonceLength = Get16(body, 0);
    const std::size_t sealedLength = Get16(body, 2);
    // Both lengths come from the wire, at most 65535 each, so the sum cannot overflow. A 16-byte
    // nonce and 118 sealed bytes need 4 + 16 + 120 = 140.
    if (4 + Padded(nonceLength) + Padded(sealedLength) > body.size()) {
        return Refused("the NTS authenticator's nonce and ciphertext run past the field");
    }
    if (nonceLength == 0) return Refused("the NTS authenticator has no nonce");
    if (sealedLength <= kSivSize) return Refused("the NTS authenticator carries no encrypted fields");
    const ByteView nonce = body.subspan(4, nonceLength);
    const ByteView sealed = body.subspan(4 + Padded(nonceLength), sealedLength);
    // The same order as in EncodeNtsRequest: the packet before the authenticator's header, then
    // the nonce.
    const std::array<ByteView, 2> items{datagram.first(field.start), nonce};
    const std::optional<Bytes> plain = SivOpen(s2cKey, items, sealed);
    if (!plain) return Refused("the NTS authenticator does not verify");

    NtsReplyVerdict v;
    v.kind = NtsReplyVerdict::Kind::Authentic;
    const ByteView inner(*plain);
    for (std::size_t in = 0; in < inner.size();) {
        // One malformed field discards the cookies already gathered from this reply.
        if (!NextField(inner, in, field, fault)) return Refused("the encrypted fields are malformed: " + fault);
        if (field.type == ef::kCookie && !field.body.empty() && field.body.size() <= kMaxCookieBytes &&
            v.cookies.size() < kCookiesWanted)
            v.cookies.emplace_back(field.body.begin(), field.body.end());
        in += kFieldHeaderSize + field.body.size();
    }
    return v;
}

}  // namespace nts
