// The cause of each kind of failure, from real queries: scripted loopback servers that
// answer, fall silent, refuse, close or kiss; addresses that name nothing; a name looked
// up where no name server can be reached.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/base/net/IdException.h"
#include "core/base/net/SocketError.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "core/system/zone/LocalUtcOffset.h"
#include "core/measure/FailureCause.h"
#include "core/measure/TimeSource.h"
#include "tests/support/Fakes.h"
#include "tests/support/LoopbackUdp.h"
#include "tests/support/NetworkIsolation.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

using sources::FailureCause;
using sources::Measurement;
using timeserver::Script;

// The Time Protocol counts seconds from 1900-01-01: that day is 2 and 2013-04-08 is 41372 on the
// date scale, and 41370 days of 86400 seconds give this number.
constexpr std::uint32_t kKnownCount = 3574368000u;  // 2013-04-08 00:00 UTC

// What a case's server leaves behind while it is asked: whatever holds its port.
struct Listening {
    // A case fills at most one of these pointers. The object behind it has to live as long as the
    // query runs, so the struct is moved out to the test and not copied.
    std::unique_ptr<timeserver::ScriptedTimeServer> tcp;
    std::unique_ptr<timeserver::ScriptedUdpServer> udp;
    std::unique_ptr<timeserver::RefusedPort> refused;
    std::unique_ptr<timeserver::BlackHoledPort> blackHoled;
    std::uint16_t port = 0;
};

Listening Tcp(Script script) {
    Listening l;
    l.tcp = std::make_unique<timeserver::ScriptedTimeServer>(std::move(script));
    // The server settles its port itself; the case learns the number only once the server exists.
    l.port = l.tcp->Port();
    return l;
}

Listening Udp(timeserver::UdpScript script) {
    Listening l;
    l.udp = std::make_unique<timeserver::ScriptedUdpServer>(std::move(script));
    l.port = l.udp->Port();
    return l;
}

struct CauseCase {
    const char* name;
    // Null when the address needs no server, as in the rows whose text is refused before anyone is
    // asked.
    std::function<Listening()> start;
    const char* address;  // "%p" stands for the port the case's server holds
    FailureCause cause;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class CauseOfAQuery : public ::testing::TestWithParam<CauseCase> {
protected:
    // The client's memory of kisses is static and outlives a test. It is cleared on both sides, so
    // that the kiss cases cannot colour a later query and an earlier test cannot colour these.
    void SetUp() override { sntp::TSntpClient::ForgetKissesOfDeath(); }
    void TearDown() override { sntp::TSntpClient::ForgetKissesOfDeath(); }
    // Must stand before zoneInstalled: members are built in this order and destroyed in reverse,
    // so the zone is there for as long as it is installed.
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
};

TEST_P(CauseOfAQuery, NamesWhatWentWrong) {
    const CauseCase& c = GetParam();
    // Kept in a local to the end of the test, since the port is given up when this object goes.
    const Listening server = c.start ? c.start() : Listening{};
    std::string address = c.address;
    if (const auto at = address.find("%p"); at != std::string::npos) {
        address.replace(at, 2, std::to_string(server.port));
    }
    sources::Settings settings;
    // The silent and black-holed cases have to run into these limits, so they are short; the
    // servers are on loopback, where a real answer takes far less.
    settings.readTimeoutMs = 300;
    settings.connectTimeoutMs = 300;
    const Measurement m = sources::MeasureOnce(sources::ParseServerAddress(address), settings);
    // The failure comes back inside the measurement, so its class and message can be printed
    // beside a wrong cause.
    EXPECT_EQ(sources::CauseOf(m), c.cause) << m.failure.className << " " << m.failure.message;
}

const CauseCase kCases[] = {
    {"TimeProtocolAnswer", [] { return Tcp(timeserver::CountThenClose(kKnownCount)); }, "127.0.0.1:%p",
     FailureCause::None},
    {"SntpAnswer", [] { return Udp({timeserver::NtpAnswer()}); }, "ntp://127.0.0.1:%p", FailureCause::None},
    {"CountZeroIsNoTime", [] { return Tcp(timeserver::CountThenClose(0)); }, "127.0.0.1:%p", FailureCause::NoTime},
    {"ClosedWithoutDataIsNoTime", [] { return Tcp(Script().Close()); }, "127.0.0.1:%p", FailureCause::NoTime},
    {"ClosedAfterTwoBytesIsNoTime",
     [] {
         // Half of the four-byte count: kKnownCount is 0xD50C8700, and these are its two leading
         // bytes. An answer cut short must count as no time, just like a close without data.
         return Tcp(Script().Send({0xD5, 0x0C}).Close());
     },
     "127.0.0.1:%p", FailureCause::NoTime},
    {"SilentTcpServerIsNoAnswer", [] { return Tcp(Script().StaySilent()); }, "127.0.0.1:%p", FailureCause::NoAnswer},
    {"SilentSntpServerIsNoAnswer", [] { return Udp({}); }, "ntp://127.0.0.1:%p", FailureCause::NoAnswer},
    {"BlackHoledConnectIsNoAnswer",
     [] {
         Listening l;
         // The wait here is for the connection, not for data as with the silent server; both must
         // come out as NoAnswer.
         l.blackHoled = std::make_unique<timeserver::BlackHoledPort>();
         l.port = l.blackHoled->Port();
         return l;
     },
     "127.0.0.1:%p", FailureCause::NoAnswer},
    {"RefusedTcpPortIsRefused",
     [] {
         Listening l;
         // The object stays in the struct, so the port remains taken, and refusing, until the
         // query is over.
         l.refused = std::make_unique<timeserver::RefusedPort>();
         l.port = l.refused->Port();
         return l;
     },
     "127.0.0.1:%p", FailureCause::Refused},
    // A port just freed: the system answers "port unreachable".
    {"ClosedUdpPortIsRefused",
     [] {
         Listening l;
         timeserver::lo::SocketsUp up;
         // l.port goes in as 0 and comes back as the port that was bound. The socket is closed
         // before the query starts, so nothing listens there, and no pointer in the struct is set.
         const timeserver::lo::Socket s = timeserver::lo::BoundUdp("127.0.0.1", l.port);
         timeserver::lo::Close(s);
         return l;
     },
     "ntp://127.0.0.1:%p", FailureCause::Refused},
    {"KissOfDeath", [] { return Udp({timeserver::KissOfDeath("DENY")}); }, "ntp://127.0.0.1:%p",
     FailureCause::KissOfDeath},
    {"KissOfDeathInit", [] { return Udp({timeserver::KissOfDeath("INIT")}); }, "ntp://127.0.0.1:%p",
     FailureCause::KissOfDeath},
    // A daemon in its first minutes: leap 3, stratum 0, a reference of zeros.
    {"UnsynchronisedServerIsNotSynchronised",
     [] {
         timeserver::UdpReply r = timeserver::NtpAnswer();
         r.leap = 3;
         r.stratum = 0;
         // A kiss of death also has stratum 0 but carries its code in the reference, so the zeros
         // here are what sets this answer apart from one.
         r.referenceId = 0;
         return Udp({r});
     },
     "ntp://127.0.0.1:%p", FailureCause::NotSynchronised},
    {"Leap3AtStratum2IsNotSynchronised",
     [] {
         timeserver::UdpReply r = timeserver::NtpAnswer();
         // Leap 3 alone must be enough, even though the rest of the answer looks usable.
         r.leap = 3;
         return Udp({r});
     },
     "ntp://127.0.0.1:%p", FailureCause::NotSynchronised},
    {"BrokenSntpAnswerIsBadAnswer",
     [] {
         // Three bytes cannot hold the 48-byte NTP header.
         return Udp({timeserver::RawReply({1, 2, 3})});
     },
     "ntp://127.0.0.1:%p", FailureCause::BadAnswer},
    {"EmptyTextIsNoAddress", nullptr, "", FailureCause::NoAddress},
    {"UnknownSchemeIsBadAddress", nullptr, "http://127.0.0.1", FailureCause::BadAddress},
    {"PortAboveRangeIsBadAddress", nullptr, "ntp://127.0.0.1:99999", FailureCause::BadAddress},
    {"PortNotANumberIsBadAddress", nullptr, "127.0.0.1:37x", FailureCause::BadAddress},
    {"OctalLookingNumbersAreBadAddress", nullptr, "0127.0.0.1", FailureCause::BadAddress},
    {"OtherSchemeWithAPortIsBadAddress", nullptr, "http://example.org:80", FailureCause::BadAddress},
    {"BracketWithoutItsPairIsBadAddress", nullptr, "[::1", FailureCause::BadAddress},
    // Brackets hold an IPv6 address alone: the text names nothing, and nobody is asked.
    {"BracketedIPv4IsBadAddress", nullptr, "[127.0.0.1]", FailureCause::BadAddress},
};

INSTANTIATE_TEST_SUITE_P(Failures, CauseOfAQuery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CauseCase>& i) { return std::string(i.param.name); });

// The look-up runs where names come from /etc/hosts alone, cut off from every network.
TEST(CauseOfALookUp, UnknownNameIsNoSuchHost) {
    // This test has no fixture, so it installs a zone itself, in the same order: first the zone,
    // then the scope that points to it.
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    // The lambda reports through its return value, 1 at the first wrong cause and 0 when both
    // addresses, one per protocol, gave NoSuchHost. The outcome is judged outside.
    const int result = nettest::RunWithoutNetwork([] {
        for (const char* address : {"no-such-host.sarnovik.invalid", "ntp://no-such-host.sarnovik.invalid"}) {
            const Measurement m = sources::MeasureOnce(sources::ParseServerAddress(address), sources::Settings{});
            if (sources::CauseOf(m) != FailureCause::NoSuchHost) return 1;
        }
        return 0;
    });
    // Comes before the comparison, so that a machine unable to isolate the network skips the test
    // and does not report a wrong cause.
    if (result == nettest::kIsolationUnavailable) GTEST_SKIP() << "no network namespace here (needs root)";
    EXPECT_EQ(result, 0);
}

// Failures no loopback server can bring about, raised as the layers below raise them: the
// resolver's other answers, an unreachable network, failures of our own side.
template <typename Raise>
FailureCause CauseWhenRaising(Raise raise) {
    // CauseOfCurrentException has to be called while the exception is being handled, hence inside
    // the catch. The catch takes everything, so a thrown int gets there too. If raise returns
    // normally the result is None, which matches no expected cause in the tests below.
    try {
        raise();
    } catch (...) {
        return sources::CauseOfCurrentException();
    }
    return FailureCause::None;
}

// Several codes may share a cause, and neighbours may differ: 11001 and 11004 mean no such host,
// while 11002 and 11003 between them mean that the look-up itself failed. A code without a cause
// of its own, here 10013, ends as Other.
TEST(CauseOfAnException, ResolverNetworkAndOtherCodes) {
    const struct {
        std::int32_t code;
        FailureCause cause;
    } rows[] = {
        {11001, FailureCause::NoSuchHost},
        {11002, FailureCause::NameLookupFailed},  // no name server within reach
        {11003, FailureCause::NameLookupFailed},
        {11004, FailureCause::NoSuchHost},  // the name has no address
        {10051, FailureCause::Unreachable},
        {10065, FailureCause::Unreachable},
        {10054, FailureCause::Refused},  // Windows: a closed UDP port
        {10060, FailureCause::NoAnswer},
        {10024, FailureCause::NoResources},
        {10055, FailureCause::NoResources},
        {10013, FailureCause::Other},
    };
    for (const auto& r : rows) {
        // RaiseSocketError picks the exception, so a row checks both that choice and the cause
        // read from it.
        EXPECT_EQ(CauseWhenRaising([&] { net::RaiseSocketError(r.code); }), r.cause) << r.code;
    }
}

// The type decides, not the text, which is "x" throughout. Classes with like names can part ways:
// a bad answer is BadAnswer from sntp but NotAuthenticated from nts. The graceful close gives
// NoTime, in line with the servers above that close early. The last two rows show that a plain
// rtl::Exception and a thrown number both fall through to Other.
TEST(CauseOfAnException, EachLayersClassesByType) {
    EXPECT_EQ(CauseWhenRaising([] { throw clocksvc::EIdFailedToRetreiveTimeZoneInfo("x"); }), FailureCause::NoZone);
    EXPECT_EQ(CauseWhenRaising([] { throw sntp::ESntpKissOfDeath("RATE", "x"); }), FailureCause::KissOfDeath);
    EXPECT_EQ(CauseWhenRaising([] { throw sntp::ESntpNotSynchronised("x"); }), FailureCause::NotSynchronised);
    EXPECT_EQ(CauseWhenRaising([] { throw sntp::ESntpBadAnswer("x"); }), FailureCause::BadAnswer);
    EXPECT_EQ(CauseWhenRaising([] { throw nts::ENtsBadAnswer("x"); }), FailureCause::NotAuthenticated);
    EXPECT_EQ(CauseWhenRaising([] { throw nts::ENtsCertificate(nts::ENtsCertificate::Reason::Expired, "x"); }),
              FailureCause::Certificate);
    EXPECT_EQ(CauseWhenRaising([] { throw nts::ENtsKeyExchange("x"); }), FailureCause::KeyExchange);
    EXPECT_EQ(CauseWhenRaising([] { throw net::EIdNotAnIPv4Address("x"); }), FailureCause::BadAddress);
    EXPECT_EQ(CauseWhenRaising([] { throw net::EIdConnClosedGracefully("x"); }), FailureCause::NoTime);
    EXPECT_EQ(CauseWhenRaising([] { throw net::EIdReadTimeout("x"); }), FailureCause::NoAnswer);
    EXPECT_EQ(CauseWhenRaising([] { throw rtl::Exception("x"); }), FailureCause::Other);
    EXPECT_EQ(CauseWhenRaising([] { throw 42; }), FailureCause::Other);
}

}  // namespace
