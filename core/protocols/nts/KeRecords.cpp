/*
 * Builds the fixed key-exchange request and reads the server's answer from a byte buffer. The
 * receiving side calls KeReplyLength on everything received so far after each read until it yields
 * a length, then passes exactly that prefix to ParseKeReply. The first looks at record headers to
 * find the end and enforce the bounds; the second judges what the records say and raises at the
 * first one it cannot accept. Nothing is kept between calls, so KeReplyLength walks the buffer
 * from its start each time.
 */
#include "core/protocols/nts/KeRecords.h"

#include "core/protocols/nts/NtsErrors.h"

namespace nts {
namespace {

// Type and length go out high byte first. The length field holds 16 bits, so a body must stay
// below 65536 bytes; the critical Next Protocol record becomes 80 01 00 02 00 00.
void PutRecord(Bytes& out, std::uint16_t type, const Bytes& body) {
    out.push_back(static_cast<std::uint8_t>(type >> 8));
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Does no bounds check: the caller must have made sure that at + 1 lies inside bytes.
std::uint16_t Get16(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

[[noreturn]] void Refuse(const std::string& why) { throw ENtsKeyExchange("NTS key exchange: " + why); }

std::string ErrorText(std::uint16_t code) {
    switch (code) {
        case 0:
            return "unrecognized critical record";
        case 1:
            return "bad request";
        case 2:
            return "internal server error";
        default:
            return "code " + std::to_string(code);
    }
}

// A record body that must be one 16-bit number.
std::uint16_t SingleNumber(ByteView body, const char* what) {
    if (body.size() != 2)
        Refuse(std::string("the ") + what + " record has a body of " + std::to_string(body.size()) + " bytes, not 2");
    return Get16(body, 0);
}

// Checks characters only, not whether the text is a valid host name. Space, control characters,
// DEL and bytes from 0x80 up are refused, so none of them gets into KeReply::server.
bool PrintableName(ByteView body) {
    if (body.empty() || body.size() > 255) return false;
    for (std::uint8_t c : body) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

Bytes EncodeKeRequest() {
    Bytes out;
    PutRecord(out, ke::kCritical | ke::kNextProtocol, {0, ke::kProtocolNtpV4});
    PutRecord(out, ke::kCritical | ke::kAeadAlgorithm,
              {static_cast<std::uint8_t>(kAeadAesSivCmac256 >> 8), static_cast<std::uint8_t>(kAeadAesSivCmac256)});
    PutRecord(out, ke::kCritical | ke::kEndOfMessage, {});
    return out;
}

std::optional<std::size_t> KeReplyLength(ByteView received) {
    std::size_t at = 0;
    std::size_t records = 0;
    // at moves only past records held whole, so it never exceeds received.size() and the unsigned
    // subtraction cannot wrap.
    while (received.size() - at >= 4) {
        const std::uint16_t type = Get16(received, at) & 0x7FFF;
        const std::size_t length = Get16(received, at + 2);
        if (++records > kMaxKeReplyRecords)
            Refuse("the reply has more than " + std::to_string(kMaxKeReplyRecords) + " records");
        // Judged from the header alone, before the body is waited for: at 100, a length of 65535
        // gives 65639, over 65536, and is refused at once.
        if (at + 4 + length > kMaxKeReplyBytes)
            Refuse("the reply is longer than " + std::to_string(kMaxKeReplyBytes) + " bytes");
        if (received.size() - at - 4 < length) return std::nullopt;
        at += 4 + length;
        if (type == ke::kEndOfMessage) return at;
    }
    // Fewer than 4 bytes are left over here, so with 65536 or more received, at is at least 65533
    // and another header would end past the limit.
    if (received.size() >= kMaxKeReplyBytes)
        Refuse("the reply is longer than " + std::to_string(kMaxKeReplyBytes) + " bytes");
    return std::nullopt;
}

KeReply ParseKeReply(ByteView reply) {
    KeReply out;
    bool nextProtocol = false;
    bool aead = false;
    bool ended = false;
    std::size_t tooLong = 0;  // cookies passed over for their length
    std::size_t at = 0;
    std::size_t records = 0;
    while (!ended) {
        // Completeness and the record count are checked again here, so parsing does not depend on
        // the buffer having gone through KeReplyLength.
        if (reply.size() - at < 4) Refuse("the reply ends without an End of Message record");
        if (++records > kMaxKeReplyRecords)
            Refuse("the reply has more than " + std::to_string(kMaxKeReplyRecords) + " records");
        const std::uint16_t word = Get16(reply, at);
        const bool critical = (word & ke::kCritical) != 0;
        const std::uint16_t type = word & 0x7FFF;
        const std::size_t length = Get16(reply, at + 2);
        if (reply.size() - at - 4 < length) Refuse("a record runs past the end of the reply");
        const ByteView body = reply.subspan(at + 4, length);
        at += 4 + length;
        switch (type) {
            case ke::kEndOfMessage:
                if (!body.empty()) Refuse("the End of Message record has a body");
                ended = true;
                break;
            case ke::kNextProtocol:
                if (nextProtocol) Refuse("the reply names the next protocol twice");
                nextProtocol = true;
                if (body.empty()) Refuse("the server offers no protocol we asked for (NTPv4)");
                // Exactly one 16-bit number is accepted: a list of two protocols is 4 bytes long
                // and is refused even if NTPv4 is among them.
                if (body.size() != 2 || Get16(body, 0) != ke::kProtocolNtpV4) {
                    Refuse("the server chose a next protocol other than NTPv4");
                }
                break;
            case ke::kError: {
                const std::uint16_t code = SingleNumber(body, "Error");
                throw ENtsKeyExchange("NTS key exchange: the server sent an error (" + ErrorText(code) + ")", code);
            }
            case ke::kWarning: {
                const std::uint16_t code = SingleNumber(body, "Warning");
                throw ENtsKeyExchange("NTS key exchange: the server sent a warning (code " + std::to_string(code) + ")",
                                      code);
            }
            case ke::kAeadAlgorithm:
                if (aead) Refuse("the reply names the AEAD algorithm twice");
                aead = true;
                if (body.empty()) Refuse("the server supports no AEAD algorithm we offered (AES-SIV-CMAC-256)");
                if (body.size() != 2 || Get16(body, 0) != kAeadAesSivCmac256) {
                    Refuse("the server chose an AEAD algorithm other than AES-SIV-CMAC-256 (15)");
                }
                break;
            case ke::kNewCookie:
                if (body.empty()) Refuse("a New Cookie record is empty");
                // Counted rather than refused, so that the check after the loop can tell a reply
                // whose cookies were all too long from one that had none.
                if (body.size() > kMaxCookieBytes) {
                    ++tooLong;
                } else if (out.cookies.size() < kCookiesWanted) {
                    out.cookies.emplace_back(body.begin(), body.end());
                }
                break;
            case ke::kServer:
                // The optional doubles as the seen-before flag, so no separate bool is needed.
                if (out.server) Refuse("the reply names the NTP server twice");
                if (!PrintableName(body)) Refuse("the NTP server the reply names is not a name or an address");
                out.server = std::string(body.begin(), body.end());
                break;
            case ke::kPort:
                if (out.port) Refuse("the reply names the NTP port twice");
                out.port = SingleNumber(body, "NTPv4 Port Negotiation");
                if (*out.port == 0) Refuse("the reply names NTP port 0");
                break;
            default:
                if (critical) Refuse("the reply has a critical record of unknown type " + std::to_string(type));
                break;  // not critical: passed over
        }
    }
    // Checked only after the loop because the records are accepted in any order.
    if (!nextProtocol) Refuse("the reply names no next protocol");
    if (!aead) Refuse("the reply names no AEAD algorithm");
    if (out.cookies.empty() && tooLong > 0) {
        Refuse("the reply carries no cookie of at most " + std::to_string(kMaxCookieBytes) + " bytes (" +
               std::to_string(tooLong) + " longer ones passed over)");
    }
    if (out.cookies.empty()) Refuse("the reply carries no cookie");
    return out;
}

}  // namespace nts
