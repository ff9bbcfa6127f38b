/*
 * Checks a UDP time client against a scripted server on the loopback address: the count, the delay
 * and local time derived from it, and the exception raised for an unusable answer. The fixture's
 * server starts with one good count and SetUp points the client at its port, so a test that wants
 * another answer pushes a script before it asks.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/base/net/IdException.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedUdpServer.h"
#include "core/protocols/rfc868/UdpTime.h"

using timeserver::ScriptedUdpServer;
using timeserver::UdpScript;

namespace {

constexpr std::uint32_t kKnownCount = 3574368000u;  // 2013-04-08 00:00 UTC
// The count is 41370 days of 86400 s; the base date of 2.0 makes that 41372, and 8/24 of a day is
// the .3333.
constexpr double kKnownLocal = 41372.333333333336;  // 08:00 at 8 h east

class UdpTimeQuery : public ::testing::Test {
protected:
    void SetUp() override {
        time.SetHost("127.0.0.1");
        time.SetPort(server.Port());
        time.SetTimeout(400);
    }

    ScriptedUdpServer server{UdpScript{timeserver::CountReply(kKnownCount)}};
    timeclient::TUdpTime time;
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
};

TEST_F(UdpTimeQuery, StartsWithTheDefaults) {
    const timeclient::TUdpTime fresh;
    EXPECT_EQ(fresh.Port(), 37);
    EXPECT_EQ(fresh.Timeout(), 2500);
    EXPECT_EQ(fresh.BaseDate(), 2.0);
}

TEST_F(UdpTimeQuery, AnEmptyDatagramAsksAndFourBytesAnswer) {
    // 4294967000 plus 1000 wraps at 2^32 to 704, so the elapsed time comes out as 1000 only
    // through 32-bit unsigned subtraction.
    fakes::SteppingTicks ticks(4294967000u, 1000);  // across the counter's wrap
    rtl::ScopedTickSource installed(ticks);
    EXPECT_EQ(time.DateTimeCard(), kKnownCount);
    EXPECT_EQ(server.LastRequest().size(), 0u);
    EXPECT_EQ(time.RoundTripDelay(), 500u);   // half the 1000 ms from send to answer
    EXPECT_EQ(time.DateTime(), kKnownLocal);  // as TIdTime gives the same count
}

struct BadCase {
    const char* name;
    UdpScript script;
    const char* className;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just GetParam; TestWithParam would bring in ::testing::Test a second
// time beside the fixture's.
class UdpTimeFailure : public UdpTimeQuery, public ::testing::WithParamInterface<BadCase> {};

TEST_P(UdpTimeFailure, IsRaised) {
    const BadCase c = GetParam();
    server.Push(c.script);
    try {
        time.DateTimeCard();
        FAIL() << "no exception";
    } catch (const net::EIdException& e) {
        EXPECT_STREQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UdpTimeFailure,
                         ::testing::Values(BadCase{"Short",
                                                   {timeserver::RawReply({0xD5, 0x0C, 0x87})},
                                                   "EUdpTimeBadAnswer",
                                                   "The time server's answer has 3 bytes; the time takes 4."},
                                           BadCase{"Empty",
                                                   {timeserver::RawReply({})},
                                                   "EUdpTimeBadAnswer",
                                                   "The time server's answer has 0 bytes; the time takes 4."},
                                           BadCase{"Silence", {}, "EIdReadTimeout", "Read timed out."}));

TEST_F(UdpTimeQuery, MoreThanFourBytesGiveTheFirstFour) {
    // The first four bytes are kKnownCount in network order, D5 0C 87 00; reading the last four
    // would give 0x8700FFFF.
    server.Push({timeserver::RawReply({0xD5, 0x0C, 0x87, 0x00, 0xFF, 0xFF})});
    EXPECT_EQ(time.DateTimeCard(), kKnownCount);
}

}  // namespace
