/*
 * Checks the messages of the NTS key exchange: the bytes of the request, what is taken from a
 * reply, when a reply is complete, and which replies are refused. Replies are joined from single
 * records, mostly the four good ones below, with one record added, changed or left out per case.
 * KeReplyLength works on bytes that may still be arriving and finds where the message ends;
 * ParseKeReply takes a message and gives its cookies, server and port, or raises ENtsKeyExchange.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/protocols/nts/KeRecords.h"
#include "core/protocols/nts/NtsErrors.h"
#include "tests/support/ScriptedNtsKeServer.h"

using ntstest::KeBytes;
using ntstest::KeNumber;
using ntstest::KeRecord;

namespace {

// Keeps the records in the order given and adds nothing between them, so a case controls the exact
// bytes of its reply.
KeBytes Join(std::initializer_list<KeBytes> parts) {
    KeBytes out;
    for (const KeBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The arguments are the critical flag, the record type and the body. These four records together
// make the smallest reply the tests accept.
const KeBytes kNextProtocol = KeRecord(true, 1, KeNumber(0));
const KeBytes kAead = KeRecord(true, 4, KeNumber(15));
const KeBytes kCookie = KeRecord(false, 5, ntstest::TestCookie(1));
const KeBytes kEnd = KeRecord(true, 0, {});

TEST(KeRequest, IsNextProtocolAeadAndEnd) {
    // A record is a 16-bit type whose top bit marks it critical, a 16-bit body length, then the
    // body: 80 01 is critical type 1, 00 02 its length, 00 00 its value.
    const nts::Bytes expected = {0x80, 0x01, 0x00, 0x02, 0x00, 0x00,  // NTPv4, critical
                                 0x80, 0x04, 0x00, 0x02, 0x00, 0x0F,  // AES-SIV-CMAC-256, critical
                                 0x80, 0x00, 0x00, 0x00};             // End of Message
    EXPECT_EQ(nts::EncodeKeRequest(), expected);
}

TEST(KeReply, TakesCookiesServerAndPort) {
    // The record of type 0x4242 is unknown but not critical, so it is passed over; the same in a
    // critical record is refused, as UnknownCritical shows.
    const KeBytes reply = Join({kNextProtocol, kAead, kCookie, KeRecord(false, 5, ntstest::TestCookie(2)),
                                KeRecord(true, 6, {'n', 't', 'p', '.', 't', 'e', 's', 't'}),
                                KeRecord(true, 7, KeNumber(1123)), KeRecord(false, 0x4242, {1, 2, 3}), kEnd});
    ASSERT_EQ(nts::KeReplyLength(reply), reply.size());
    const nts::KeReply r = nts::ParseKeReply(reply);
    ASSERT_EQ(r.cookies.size(), 2u);
    EXPECT_EQ(r.cookies[0], ntstest::TestCookie(1));
    EXPECT_EQ(r.cookies[1], ntstest::TestCookie(2));
    EXPECT_EQ(r.server, "ntp.test");
    EXPECT_EQ(r.port, 1123);
}

// A server may send more cookies, or longer ones, than a client keeps: the first eight of at
// most 256 bytes are kept, the rest passed over, so a request never grows with what it sent.
struct CookieSupply {
    const char* name;
    std::vector<std::size_t> sent;  // the length of each cookie, in order
    std::vector<std::size_t> kept;  // the indexes into sent of those kept
};

void PrintTo(const CookieSupply& c, std::ostream* os) { *os << c.name; }

class KeReplyCookies : public ::testing::TestWithParam<CookieSupply> {};

TEST_P(KeReplyCookies, KeepsAtMostEightOfAtMost256Bytes) {
    const CookieSupply& c = GetParam();
    KeBytes reply = Join({kNextProtocol, kAead});
    std::vector<KeBytes> cookies;
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
        // Each cookie is filled with its own number, so that cookies of equal length still differ
        // and a wrong choice or order shows.
        cookies.emplace_back(c.sent[i], static_cast<std::uint8_t>(i + 1));
        const KeBytes record = KeRecord(false, 5, cookies.back());
        reply.insert(reply.end(), record.begin(), record.end());
    }
    reply.insert(reply.end(), kEnd.begin(), kEnd.end());
    const nts::KeReply r = nts::ParseKeReply(reply);
    ASSERT_EQ(r.cookies.size(), c.kept.size());
    for (std::size_t k = 0; k < c.kept.size(); ++k) EXPECT_EQ(r.cookies[k], cookies[c.kept[k]]) << k;
}

// In LongOnesPassedOver 256 bytes is kept and 257 is not. In EightKeptAfterLongOnes the two long
// cookies do not use up places among the eight: indexes 2 to 9 are kept and 10 and 11 dropped.
INSTANTIATE_TEST_SUITE_P(
    Supplies, KeReplyCookies,
    ::testing::Values(CookieSupply{"TwentyCookies", std::vector<std::size_t>(20, 64), {0, 1, 2, 3, 4, 5, 6, 7}},
                      CookieSupply{"LongOnesPassedOver", {1024, 100, 257, 256, 4000}, {1, 3}},
                      CookieSupply{"EightKeptAfterLongOnes",
                                   {1024, 1024, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
                                   {2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unset is distinct from an empty name or port 0, so a caller can tell that the server named
// neither.
TEST(KeReply, WithoutServerOrPortLeavesThemUnset) {
    const nts::KeReply r = nts::ParseKeReply(Join({kNextProtocol, kAead, kCookie, kEnd}));
    EXPECT_FALSE(r.server.has_value());
    EXPECT_FALSE(r.port.has_value());
}

TEST(KeReplyLength, WaitsForTheEndOfMessage) {
    const KeBytes reply = Join({kNextProtocol, kAead, kCookie, kEnd, {0xAA, 0xBB}});
    // Tries every beginning of the message, from no bytes to all but the last byte of End of
    // Message, including cuts inside a header or body. An incomplete reply must give nullopt
    // rather than raise, or a reply arriving in pieces would fail.
    for (std::size_t cut = 0; cut < reply.size() - 2; ++cut) {
        EXPECT_FALSE(nts::KeReplyLength(nts::ByteView(reply).first(cut)).has_value()) << cut;
    }
    EXPECT_EQ(nts::KeReplyLength(reply), reply.size() - 2);  // bytes after End of Message are not counted
}

TEST(KeReplyLength, RefusesEndlessReplies) {
    KeBytes many;
    // One record more than the limit, with no End of Message among them: without a limit the
    // answer would stay "not complete yet" for as long as a server kept sending.
    for (std::size_t i = 0; i <= nts::kMaxKeReplyRecords; ++i) {
        const KeBytes r = KeRecord(false, 0x4000, {});
        many.insert(many.end(), r.begin(), r.end());
    }
    EXPECT_THROW(nts::KeReplyLength(many), nts::ENtsKeyExchange);
    KeBytes huge;
    while (huge.size() <= nts::kMaxKeReplyBytes) {
        // A body of 60000 bytes still fits the 16-bit length field, so the records are well formed
        // and only their total is too much.
        const KeBytes r = KeRecord(false, 0x4000, KeBytes(60000, 0));
        huge.insert(huge.end(), r.begin(), r.end());
    }
    EXPECT_THROW(nts::KeReplyLength(huge), nts::ENtsKeyExchange);
}

// A reply that must be refused, with what the exception has to say about it.
struct Refusal {
    const char* name;
    KeBytes reply;
    std::string text;  // part of the message
    int code;          // Code(): the Error or Warning record's, else -1
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class KeReplyRefusal : public ::testing::TestWithParam<Refusal> {};

// Only ENtsKeyExchange is caught here; an exception of another type fails the test.
TEST_P(KeReplyRefusal, Raises) {
    const Refusal& c = GetParam();
    try {
        nts::ParseKeReply(c.reply);
        FAIL() << "no exception";
    } catch (const nts::ENtsKeyExchange& e) {
        EXPECT_STREQ(e.ClassName(), "ENtsKeyExchange");
        // Matching a part of the message shows that the reply was refused for the intended reason
        // and not for another fault.
        EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
        EXPECT_EQ(e.Code(), c.code);
    }
}

// Error and Warning records refuse a reply even when its other records are good, and their number
// becomes the code. UnknownCritical expects type 0x1234 in decimal, 4660. OnlyLongCookies differs
// from NoCookie in its message: cookies of 1024 and 257 bytes came, and both were passed over.
// EmptyAead and NoProtocolOffered send the record with no body, which is told apart from leaving
// it out. RecordPastTheEnd announces a body of 0x40 = 64 bytes and carries 2.
INSTANTIATE_TEST_SUITE_P(
    Records, KeReplyRefusal,
    ::testing::Values(
        Refusal{"Error", Join({KeRecord(true, 2, KeNumber(1)), kEnd}), "error (bad request)", 1},
        Refusal{"ErrorAfterGoodRecords", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 2, KeNumber(2)), kEnd}),
                "internal server error", 2},
        Refusal{"Warning", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 3, KeNumber(7)), kEnd}),
                "warning (code 7)", 7},
        Refusal{"UnknownCritical", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 0x1234, {}), kEnd}),
                "critical record of unknown type 4660", -1},
        Refusal{"NoAead", Join({kNextProtocol, kCookie, kEnd}), "no AEAD algorithm", -1},
        Refusal{"OtherAead", Join({kNextProtocol, KeRecord(true, 4, KeNumber(17)), kCookie, kEnd}),
                "other than AES-SIV-CMAC-256", -1},
        Refusal{"EmptyAead", Join({kNextProtocol, KeRecord(true, 4, {}), kCookie, kEnd}), "supports no AEAD", -1},
        Refusal{"NoCookie", Join({kNextProtocol, kAead, kEnd}), "carries no cookie", -1},
        Refusal{"OnlyLongCookies",
                Join({kNextProtocol, kAead, KeRecord(false, 5, KeBytes(1024, 7)), KeRecord(false, 5, KeBytes(257, 7)),
                      kEnd}),
                "no cookie of at most 256 bytes (2 longer ones passed over)", -1},
        Refusal{"EmptyCookie", Join({kNextProtocol, kAead, KeRecord(false, 5, {}), kEnd}), "New Cookie record is empty",
                -1},
        Refusal{"NoNextProtocol", Join({kAead, kCookie, kEnd}), "no next protocol", -1},
        Refusal{"OtherNextProtocol", Join({KeRecord(true, 1, KeNumber(1)), kAead, kCookie, kEnd}), "other than NTPv4",
                -1},
        Refusal{"NoProtocolOffered", Join({KeRecord(true, 1, {}), kAead, kCookie, kEnd}), "offers no protocol", -1},
        Refusal{"TwoNextProtocols", Join({kNextProtocol, kNextProtocol, kAead, kCookie, kEnd}), "twice", -1},
        Refusal{"PortZero", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 7, KeNumber(0)), kEnd}), "port 0", -1},
        Refusal{"ShortPort", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 7, {1}), kEnd}), "not 2", -1},
        Refusal{"ServerWithBlank", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 6, {'a', ' ', 'b'}), kEnd}),
                "not a name", -1},
        Refusal{"EndWithBody", Join({kNextProtocol, kAead, kCookie, KeRecord(true, 0, {0})}), "has a body", -1},
        Refusal{"NoEnd", Join({kNextProtocol, kAead, kCookie}), "without an End of Message", -1},
        Refusal{"RecordPastTheEnd", Join({kNextProtocol, kAead, {0x00, 0x05, 0x00, 0x40, 1, 2}}), "past the end", -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
