/*
 * Checks the layout and sealing of NTS extension fields byte by byte. An encoded request is taken
 * apart by hand and its seal opened with the AEAD; replies are built here, sealed with the
 * server-to-client key, and handed to the verifier. The default reply is sound, and the refusal
 * cases spoil it through a few switches, so that a verdict's reason can be tied to the fault. In a
 * reply the order of building matters: what stands before the authenticator is its associated
 * data, what follows it is not covered.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/NtsPacket.h"
#include "tests/core/protocols/nts/NtsTestBytes.h"

using nts::Bytes;
using nts::ByteView;
using Kind = nts::NtsReplyVerdict::Kind;

namespace {

// The two keys differ, so a mix-up of the directions fails to open instead of passing unnoticed.
const Bytes kC2S = ntstest::Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes kS2C = ntstest::Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff0f0e0d0c0b0a09080706050403020100");
const Bytes kUniqueId(32, 0x5A);
const Bytes kNonce(16, 0x3C);

// Network byte order: the bytes 0x00 0x24 read as 36. The caller has to keep at + 1 inside the
// buffer.
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

// The length counts the four bytes of type and length too, so start + length is where the next
// field begins.
struct FieldSeen {
    std::uint16_t type;
    std::size_t start;
    std::size_t length;
};

// Walks the fields from the end of the 48-byte NTP header until fewer than four bytes are left. A
// length that runs past the packet is recorded as it stands, so a caller that cares compares the
// last field's end with the packet's size.
std::vector<FieldSeen> Fields(const Bytes& packet) {
    std::vector<FieldSeen> out;
    for (std::size_t at = 48; at + 4 <= packet.size();) {
        const std::size_t length = Get16(packet, at + 2);
        out.push_back({Get16(packet, at), at, length});
        // A zero length would leave the position where it is and loop for ever.
        if (length == 0) break;
        at += length;
    }
    return out;
}

TEST(NtsRequest, LaysOutTheFieldsAndAuthenticatesThem) {
    const Bytes header(48, 0x11);
    const Bytes cookie = ntstest::Text("a cookie of 22 bytes..");  // not a multiple of 4
    const Bytes request = nts::EncodeNtsRequest(header, kUniqueId, cookie, 3, kC2S, kNonce);
    const std::vector<FieldSeen> fields = Fields(request);
    // The fields start at 48, 84, 112, 140, 168 and 196, and the packet ends at 236.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0].type, nts::ef::kUniqueIdentifier);
    EXPECT_EQ(fields[0].length, 36u);
    EXPECT_EQ(fields[1].type, nts::ef::kCookie);
    EXPECT_EQ(fields[1].length, 28u);  // 4 + 22 padded to 24
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(fields[i].type, nts::ef::kCookiePlaceholder);
        // A placeholder is as long as the cookie it asks for, so the cookies that come back do not
        // make the answer outgrow the request.
        EXPECT_EQ(fields[i].length, fields[1].length);
    }
    const FieldSeen& auth = fields[5];
    EXPECT_EQ(auth.type, nts::ef::kAuthenticator);
    // Field header, the two length words, the nonce, and a SIV with no ciphertext behind it.
    EXPECT_EQ(auth.length, 4u + 4u + 16u + 16u);
    EXPECT_EQ(auth.start + auth.length, request.size());
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 48), header);
    // 52 is the NTP header plus the field's own four bytes.
    EXPECT_EQ(Bytes(request.begin() + 52, request.begin() + 84), kUniqueId);
    EXPECT_EQ(Get16(request, auth.start + 4), 16);  // nonce length
    EXPECT_EQ(Get16(request, auth.start + 6), 16);  // ciphertext length: the SIV alone
    EXPECT_EQ(Bytes(request.begin() + auth.start + 8, request.begin() + auth.start + 24), kNonce);

    // What the server checks: the SIV over the packet up to the authenticator and the nonce.
    const ByteView sealed = ByteView(request).subspan(auth.start + 24, 16);
    // The items' order enters the SIV: the packet first, the nonce last. Swapped, the same bytes
    // would not open.
    const std::array<ByteView, 2> items{ByteView(request).first(auth.start), ByteView(kNonce)};
    const std::optional<Bytes> plain = nts::SivOpen(kC2S, items, sealed);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->empty());
    // The other direction's key must fail, or the check above would not prove which key sealed the
    // request.
    EXPECT_FALSE(nts::SivOpen(kS2C, items, sealed).has_value());
}

// A server's reply, built as RFC 8915 lays it out, with ways to spoil it.
struct ReplyShape {
    bool echo = true;
    bool wrongId = false;
    bool authenticator = true;
    // Zero alone does not empty the plaintext: another encrypted field takes the cookies' place
    // unless onlySiv is set.
    int cookies = 2;
    bool flipCiphertext = false;
    bool flipHeader = false;  // after sealing: the associated data no longer matches
    bool ntsn = false;
    bool cookieAfterAuthenticator = false;
    bool onlySiv = false;  // an authenticator with an empty plaintext
    bool badFieldLength = false;
};

// Builds header, identifier, malformed field, authenticator and trailing cookie in that order,
// leaving out what the shape switches off. With the defaults that is 48 + 36 + 80 = 164 bytes.
Bytes Reply(const ReplyShape& s) {
    Bytes packet(48, 0);
    packet[0] = 0x24;  // version 4, server
    packet[1] = 2;
    if (s.ntsn) {
        // Leap 3, version 4, mode 4; with stratum 0 the four bytes at 12 are read as a kiss code.
        packet[0] = 0xE4;
        packet[1] = 0;
        packet[12] = 'N';
        packet[13] = 'T';
        packet[14] = 'S';
        packet[15] = 'N';
    }
    if (s.echo) {
        Bytes id = kUniqueId;
        if (s.wrongId) id[31] ^= 1;
        nts::PutExtensionField(packet, nts::ef::kUniqueIdentifier, id);
    }
    if (s.badFieldLength) {
        // The length 6 covers the header and two bytes, but is not a multiple of four. It is
        // written by hand because PutExtensionField pads its body.
        packet.insert(packet.end(), {0x09, 0x09, 0x00, 0x06, 0, 0});
    }
    if (s.authenticator) {
        Bytes plain;
        for (int i = 0; i < s.cookies; ++i) {
            nts::PutExtensionField(plain, nts::ef::kCookie, ntstest::Text("new cookie " + std::to_string(i) + "!"));
        }
        if (s.cookies == 0 && !s.onlySiv) nts::PutExtensionField(plain, 0x7777, ntstest::Text("other"));
        // Copied before the authenticator is appended, since the seal covers exactly the bytes in
        // front of it.
        const Bytes associated = packet;
        const std::array<ByteView, 2> items{ByteView(associated), ByteView(kNonce)};
        const Bytes sealed = nts::SivSeal(kS2C, items, plain);
        // Nonce length, then ciphertext length, high byte first. Two cookies make 40 bytes of
        // plaintext, so 56 with the SIV.
        Bytes body = {0, 16, static_cast<std::uint8_t>(sealed.size() >> 8), static_cast<std::uint8_t>(sealed.size())};
        body.insert(body.end(), kNonce.begin(), kNonce.end());
        body.insert(body.end(), sealed.begin(), sealed.end());
        if (s.flipCiphertext) body.back() ^= 0x01;
        nts::PutExtensionField(packet, nts::ef::kAuthenticator, body);
    }
    if (s.cookieAfterAuthenticator) nts::PutExtensionField(packet, nts::ef::kCookie, ntstest::Text("unauthenticated"));
    // Byte 40 lies in the transmit timestamp, inside the sealed part, so only the AEAD check can
    // notice the change.
    if (s.flipHeader) packet[40] ^= 0x01;
    return packet;
}

TEST(NtsReply, AuthenticTakesTheEncryptedCookies) {
    ReplyShape shape;
    shape.cookies = 3;
    shape.cookieAfterAuthenticator = true;  // not trusted, not taken
    const nts::NtsReplyVerdict v = nts::VerifyNtsReply(Reply(shape), kUniqueId, kS2C);
    ASSERT_EQ(v.kind, Kind::Authentic) << v.reason;
    ASSERT_EQ(v.cookies.size(), 3u);
    // The body as it came, padding included: cookies are opaque, and servers send them whole.
    Bytes expected = ntstest::Text("new cookie 2!");
    expected.resize(16, 0);
    EXPECT_EQ(v.cookies[2], expected);
}

// Cookies in an answer are bounded as those of the key exchange: at most eight, each at most
// 256 bytes; longer ones are passed over.
TEST(NtsReply, AuthenticTakesAtMostEightCookiesOfAtMost256Bytes) {
    Bytes packet(48, 0);
    packet[0] = 0x24;
    nts::PutExtensionField(packet, nts::ef::kUniqueIdentifier, kUniqueId);
    Bytes plain;
    nts::PutExtensionField(plain, nts::ef::kCookie, Bytes(1024, 0xAA));  // passed over
    nts::PutExtensionField(plain, nts::ef::kCookie, Bytes(260, 0xBB));   // passed over
    for (int i = 0; i < 20; ++i)
        nts::PutExtensionField(plain, nts::ef::kCookie, Bytes(256, static_cast<std::uint8_t>(i)));
    const Bytes associated = packet;
    const std::array<ByteView, 2> items{ByteView(associated), ByteView(kNonce)};
    // The plaintext is 1028 + 264 + 20 * 260 = 6492 bytes; with the SIV 6508, so both bytes of the
    // length below are in use.
    const Bytes sealed = nts::SivSeal(kS2C, items, plain);
    Bytes body = {0, 16, static_cast<std::uint8_t>(sealed.size() >> 8), static_cast<std::uint8_t>(sealed.size())};
    body.insert(body.end(), kNonce.begin(), kNonce.end());
    body.insert(body.end(), sealed.begin(), sealed.end());
    nts::PutExtensionField(packet, nts::ef::kAuthenticator, body);

    const nts::NtsReplyVerdict v = nts::VerifyNtsReply(packet, kUniqueId, kS2C);
    ASSERT_EQ(v.kind, Kind::Authentic) << v.reason;
    // The first eight that fit, in order: the two long ones ahead of them do not use up places.
    ASSERT_EQ(v.cookies.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(v.cookies[i], Bytes(256, static_cast<std::uint8_t>(i))) << i;
}

// An encrypted field of another type is enough for an authentic reply; cookies are not required at
// this level.
TEST(NtsReply, AuthenticWithoutCookiesTakesNone) {
    ReplyShape shape;
    shape.cookies = 0;
    const nts::NtsReplyVerdict v = nts::VerifyNtsReply(Reply(shape), kUniqueId, kS2C);
    EXPECT_EQ(v.kind, Kind::Authentic) << v.reason;
    EXPECT_TRUE(v.cookies.empty());
}

// A NAK carries no authenticator, so the echoed identifier is the one thing that ties it to our
// request. Without the match it is refused and cannot make a client drop its cookies.
TEST(NtsReply, NtsnWithOurIdentifierIsANak) {
    ReplyShape shape;
    shape.ntsn = true;
    shape.authenticator = false;
    EXPECT_EQ(nts::VerifyNtsReply(Reply(shape), kUniqueId, kS2C).kind, Kind::Nak);
    shape.wrongId = true;
    EXPECT_EQ(nts::VerifyNtsReply(Reply(shape), kUniqueId, kS2C).kind, Kind::Refused);
}

struct RefusedCase {
    const char* name;
    ReplyShape shape;
    std::string reason;
};

class NtsReplyRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NtsReplyRefused, SaysWhy) {
    const nts::NtsReplyVerdict v = nts::VerifyNtsReply(Reply(GetParam().shape), kUniqueId, kS2C);
    EXPECT_EQ(v.kind, Kind::Refused);
    EXPECT_NE(v.reason.find(GetParam().reason), std::string::npos) << v.reason;
    // A refused reply must hand over no cookie, even where its identifier was right.
    EXPECT_TRUE(v.cookies.empty());
}

// Applies one change to a sound reply. The lambdas capture nothing, which is what lets them
// convert to the function pointer.
ReplyShape Shape(void (*change)(ReplyShape&)) {
    ReplyShape s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NtsReplyRefused,
    ::testing::Values(
        RefusedCase{"PlainNtp", Shape([](ReplyShape& s) { s.echo = s.authenticator = false; }), "unique identifier"},
        RefusedCase{"NoEcho", Shape([](ReplyShape& s) { s.echo = false; }), "unique identifier"},
        RefusedCase{"WrongIdentifier", Shape([](ReplyShape& s) { s.wrongId = true; }), "unique identifier"},
        RefusedCase{"NoAuthenticator", Shape([](ReplyShape& s) { s.authenticator = false; }), "no NTS authenticator"},
        RefusedCase{"TamperedCiphertext", Shape([](ReplyShape& s) { s.flipCiphertext = true; }), "does not verify"},
        RefusedCase{"TamperedHeader", Shape([](ReplyShape& s) { s.flipHeader = true; }), "does not verify"},
        RefusedCase{"EmptyPlaintext", Shape([](ReplyShape& s) { s.cookies = 0, s.onlySiv = true; }),
                    "no encrypted fields"},
        RefusedCase{"FieldLength6", Shape([](ReplyShape& s) { s.badFieldLength = true; }), "length 6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtsReply, TruncationAnywhereIsRefusedNeverAccepted) {
    const Bytes full = Reply(ReplyShape{});
    // From the bare header (48) to one byte short of the whole (163). A cut at 84 leaves a
    // complete identifier but no authenticator; later cuts fall inside the authenticator.
    for (std::size_t cut = 48; cut < full.size(); ++cut) {
        const nts::NtsReplyVerdict v = nts::VerifyNtsReply(ByteView(full).first(cut), kUniqueId, kS2C);
        EXPECT_EQ(v.kind, Kind::Refused) << cut;
    }
}

}  // namespace
