/*
 * Drives an SNTP client's Query against scripted UDP servers on the loopback address and checks
 * the result or the exception's class and text. The table of scripts runs on fake clocks, which
 * turn offset and delay into exact numbers; each case pushes its script, asks once and then counts
 * the requests. The later tests mostly use the real clocks and cover defaults, random timestamps,
 * refused ports, host spellings and IPv6. A kiss-o'-death is remembered for the whole process, so
 * both fixtures clear that memory before a test's first query.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "core/base/net/IdException.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/base/rtl/Clocks.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "tests/support/Fakes.h"
#include "tests/support/LoopbackUdp.h"
#include "tests/support/ScriptedUdpServer.h"

using timeserver::ScriptedUdpServer;
using timeserver::UdpReply;
using timeserver::UdpScript;

namespace {

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kT1 = 1'797'336'000LL * kNs;  // 2026-12-15 12:00:00 UTC

// Our side's clocks: the real-time clock stands at kT1, and each reading of the monotonic
// clock is 10 ms after the one before, so the answer comes 10 ms after the request.
constexpr std::int64_t kMonotonicStep = 10 * kMs;

// A sound answer for the fake clocks: the server receives 4 ms after T1 by its own clock
// plus the offset and answers 2 ms later, so the exchange measures exactly that offset
// and a delay of 8 ms.
UdpReply FixedAnswer(std::int64_t offsetNs) {
    UdpReply r;
    r.fixedTimes = true;
    // With T4 at 10 ms, the way out measures offset + 4 ms and the way back 4 ms - offset. Half
    // their difference is the offset and their sum is the 8 ms delay.
    r.receive = sntp::NtpFromUnixNs(kT1 + offsetNs + 4 * kMs);
    r.transmit = sntp::NtpFromUnixNs(kT1 + offsetNs + 6 * kMs);
    return r;
}

// Takes the reply by value and hands the copy back altered, so a table row can state a sound
// answer and its one deviation in a single expression.
template <typename Change>
UdpReply Changed(UdpReply r, Change change) {
    change(r);
    return r;
}

// Each value selects a branch in AnswersAsScripted. That switch has no default, so a value added
// here without a branch would check nothing but the number of requests.
enum class Outcome { Time, BadAnswer, NotSynchronised, KissOfDeath, Timeout };

// The outcome decides which fields count: offsetNs and received are read for Time, text for the
// three kinds of refused answer, and Timeout reads none of them. Rows that leave received out get
// 1.
struct QueryCase {
    const char* name;
    UdpScript script;
    Outcome outcome;
    std::int64_t offsetNs;  // Time
    std::string text;       // part of the message; the code for a kiss-o'-death
    // Datagrams the client takes in: each is a reading of the fake monotonic clock, so
    // the sound answer comes 10 ms later for each one passed over before it.
    int received = 1;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class SntpQuery : public ::testing::TestWithParam<QueryCase> {
protected:
    void SetUp() override {
        sntp::TSntpClient::ForgetKissesOfDeath();
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        // The bound has to outlast the 50 ms by which OtherPortThenSound holds back its sound
        // answer. Cases without a usable answer wait it out, so a larger value slows the whole
        // table.
        client.SetTimeout(400);
    }

    // An empty script sends nothing, so what comes back is decided by the script the test pushes
    // before it asks.
    ScriptedUdpServer server{UdpScript{}};
    sntp::TSntpClient client;
    fakes::SteppingClocks clocks{kT1, kMonotonicStep};
    // Declared after clocks, so it is destroyed first and the fake clocks outlive their
    // installation.
    rtl::ScopedClockSource clocksInstalled{clocks};
};

TEST_P(SntpQuery, AnswersAsScripted) {
    const QueryCase c = GetParam();
    server.Push(c.script);
    switch (c.outcome) {
        case Outcome::Time: {
            const sntp::SntpResult r = client.Query();
            // A datagram passed over moves T4 but not the server's times. With received at 2, T4
            // is 20 ms after T1: the delay is 20 - 2 = 18 ms, and the offset is half of (offset +
            // 4) + (offset + 6 - 20), which is 5 ms less than the script's.
            const std::int64_t later = 10 * kMs * (c.received - 1);
            EXPECT_NEAR(r.offsetNs, c.offsetNs - later / 2, 2);
            EXPECT_NEAR(r.delayNs, 8 * kMs + later, 2);
            // FixedAnswer sets neither stratum, reference nor precision, so these are the scripted
            // server's own defaults after decoding.
            EXPECT_EQ(r.stratum, 2);
            EXPECT_EQ(r.reference, "127.0.0.1");
            EXPECT_EQ(r.precisionLog2, -20);
            // The fake real-time clock stands still at kT1, so the 10 ms can come only from the
            // monotonic clock: the receive time is T1 plus the monotonic time elapsed, not a
            // second reading of the real-time clock.
            EXPECT_EQ(r.localReceiveUnixNs, kT1 + 10 * kMs + later);
            EXPECT_NEAR(r.serverTransmitUnixNs, kT1 + c.offsetNs + 6 * kMs, 1);
            EXPECT_EQ(r.server, "127.0.0.1:" + std::to_string(server.Port()));
            break;
        }
        case Outcome::BadAnswer:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const sntp::ESntpKissOfDeath& e) {
                FAIL() << e.Message();
            } catch (const sntp::ESntpBadAnswer& e) {
                // The handler also accepts derived classes; comparing the name pins the exact one.
                EXPECT_STREQ(e.ClassName(), "ESntpBadAnswer");
                EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
            }
            break;
        case Outcome::NotSynchronised:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const sntp::ESntpKissOfDeath& e) {
                FAIL() << e.Message();
            } catch (const sntp::ESntpNotSynchronised& e) {
                EXPECT_STREQ(e.ClassName(), "ESntpNotSynchronised");
                EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
            }
            break;
        case Outcome::KissOfDeath:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const sntp::ESntpKissOfDeath& e) {
                // The code arrives without its trailing NULs: KissShortCode sends 41 42 00 00 and
                // expects AB.
                EXPECT_EQ(e.Code(), c.text);
                EXPECT_NE(e.Message().find("kiss-o'-death (" + c.text + ")"), std::string::npos) << e.Message();
            }
            break;
        // A timeout means that nothing at all came from the server asked. Once a datagram from it
        // has been passed over, as in WrongOrigin or Short47, the same wait ends in BadAnswer with
        // the reason instead.
        case Outcome::Timeout:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const net::EIdReadTimeout& e) {
                EXPECT_EQ(e.Message(), "Read timed out.");
            }
            break;
    }
    // Whatever the outcome, one Query sends one datagram: neither a passed-over answer nor a
    // timeout leads to a second request.
    EXPECT_EQ(server.Requests(), 1u);
}

const std::int64_t kAhead = 1'234'567'000;

// The expected texts follow from FixedAnswer's receive time of T1 + offset + 4 ms. NegativeDelay
// transmits at 5004 ms, so the server seems to hold the request for 5000 ms of a 10 ms round trip,
// and the delay is -4990 ms. TransmitBeforeReceive transmits 7200 s before T1 + offset, which is
// 7200.004 s before the receive time.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SntpQuery,
    ::testing::Values(
        QueryCase{"Ahead", {FixedAnswer(kAhead)}, Outcome::Time, kAhead, ""},
        QueryCase{"BehindAnHour", {FixedAnswer(-3'600'250 * kMs)}, Outcome::Time, -3'600'250 * kMs, ""},
        QueryCase{"HalfAMillisecond", {FixedAnswer(500'000)}, Outcome::Time, 500'000, ""},
        QueryCase{
            "Version3", {Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.version = 3; })}, Outcome::Time, kAhead, ""},
        QueryCase{"LongDatagram",
                  {Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.extraBytes = 72; })},
                  Outcome::Time,
                  kAhead,
                  ""},
        QueryCase{"KissRate", {timeserver::KissOfDeath("RATE")}, Outcome::KissOfDeath, 0, "RATE"},
        QueryCase{"KissDeny", {timeserver::KissOfDeath("DENY")}, Outcome::KissOfDeath, 0, "DENY"},
        QueryCase{"KissInit", {timeserver::KissOfDeath("INIT")}, Outcome::KissOfDeath, 0, "INIT"},
        // A code of fewer than four letters, NULs after it.
        QueryCase{"KissShortCode",
                  {Changed(timeserver::KissOfDeath("RATE"), [](UdpReply& r) { r.referenceId = 0x41420000; })},
                  Outcome::KissOfDeath,
                  0,
                  "AB"},
        QueryCase{"Leap3",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.leap = 3; })},
                  Outcome::NotSynchronised,
                  0,
                  "leap indicator 3"},
        // What a daemon answers in its first minutes: leap 3, stratum 0, a reference of
        // zeros. No kiss-o'-death: there is no code.
        QueryCase{"Leap3Stratum0NoCode",
                  {Changed(FixedAnswer(0),
                           [](UdpReply& r) {
                               // Leap 3 and stratum 0 would each refuse the answer; the expected
                               // text shows that the leap indicator is the one named.
                               r.leap = 3;
                               r.stratum = 0;
                               r.referenceId = 0;
                           })},
                  Outcome::NotSynchronised,
                  0,
                  "leap indicator 3"},
        QueryCase{"Stratum0UnprintableReference",
                  {Changed(FixedAnswer(0),
                           [](UdpReply& r) {
                               r.stratum = 0;
                               // The bytes are R, A, 01 and E. The unprintable 01 stands between
                               // letters, so this is no code, unlike the trailing NULs of
                               // KissShortCode.
                               r.referenceId = 0x52410145;
                           })},
                  Outcome::NotSynchronised,
                  0,
                  "stratum 0, no kiss-o'-death code"},
        QueryCase{"Stratum16",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.stratum = 16; })},
                  Outcome::NotSynchronised,
                  0,
                  "stratum 16"},
        QueryCase{"ModeBroadcast",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.mode = 5; })},
                  Outcome::BadAnswer,
                  0,
                  "mode 5, not server mode (4)"},
        QueryCase{
            "ModeClient", {Changed(FixedAnswer(0), [](UdpReply& r) { r.mode = 3; })}, Outcome::BadAnswer, 0, "mode 3"},
        QueryCase{"Version2",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.version = 2; })},
                  Outcome::BadAnswer,
                  0,
                  "version 2"},
        QueryCase{"ZeroTransmit",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.zeroTransmit = true; })},
                  Outcome::BadAnswer,
                  0,
                  "no transmit time"},
        // Datagrams that do not answer the request are passed over; the bound then ends
        // the wait with the reason.
        QueryCase{"WrongOrigin",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.wrongOrigin = true; })},
                  Outcome::BadAnswer,
                  0,
                  "did not carry the request's timestamp"},
        QueryCase{"Short47",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.cutTo = 47; })},
                  Outcome::BadAnswer,
                  0,
                  "47 bytes is too short"},
        QueryCase{"WrongOriginThenSound",
                  {Changed(FixedAnswer(7 * kNs), [](UdpReply& r) { r.wrongOrigin = true; }), FixedAnswer(kAhead)},
                  Outcome::Time,
                  kAhead,
                  "",
                  2},
        QueryCase{"ShortThenSound",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.cutTo = 47; }), FixedAnswer(kAhead)},
                  Outcome::Time,
                  kAhead,
                  "",
                  2},
        // Answers that make no sense.
        QueryCase{"NegativeDelay",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) { r.transmit = sntp::NtpFromUnixNs(kT1 + kAhead + 5'004 * kMs); })},
                  Outcome::BadAnswer,
                  0,
                  "delay of -"},
        QueryCase{"TransmitBeforeReceive",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) { r.transmit = sntp::NtpFromUnixNs(kT1 + kAhead - 7'200 * 1000 * kMs); })},
                  Outcome::BadAnswer,
                  0,
                  "transmit time is 7200.004000 s before its receive time"},
        QueryCase{"RootDistanceOfASecond",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) {
                               // Both root fields are 16.16 fixed point, in units of 1/65536 s.
                               // Half the delay plus the dispersion is 0.5 + 0.5 = 1.000 s, and a
                               // distance of exactly one second is already refused.
                               r.rootDelay = 1u << 16;       // 1 s: half of it counts
                               r.rootDispersion = 1u << 15;  // 0.5 s
                           })},
                  Outcome::BadAnswer,
                  0,
                  "root distance is 1.000 s"},
        QueryCase{"HugeRootDelayAndDispersion",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) {
                               // Read as unsigned, each field is just under 65536 s, so the
                               // distance is 32768 + 65536 = 98304 s. Read as signed they would be
                               // tiny negative values and slip under the bound.
                               r.rootDelay = 0xFFFFFFFFu;
                               r.rootDispersion = 0xFFFFFFFFu;
                           })},
                  Outcome::BadAnswer,
                  0,
                  "root distance is 98304.000 s"},
        QueryCase{"JustBelowTheRootDistanceBound",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) {
                               r.rootDelay = 1u << 16;
                               // One unit less than in RootDistanceOfASecond: 0.5 + 32767/65536 is
                               // 0.999985 s, which passes. Half of the exchange's own 8 ms delay
                               // would push it over a second, so that delay is not part of the
                               // sum.
                               r.rootDispersion = (1u << 15) - 1;
                           })},
                  Outcome::Time,
                  kAhead,
                  ""},
        QueryCase{"ZeroReference",
                  {Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.reference = 0; })},
                  Outcome::BadAnswer,
                  0,
                  "no reference time"},
        QueryCase{"ReferenceAfterTransmit",
                  {Changed(FixedAnswer(kAhead),
                           [](UdpReply& r) { r.reference = sntp::NtpFromUnixNs(kT1 + kAhead + 60'000 * kMs); })},
                  Outcome::BadAnswer,
                  0,
                  "reference time is"},
        QueryCase{
            "TenYearOldReferenceIsAccepted",
            {Changed(FixedAnswer(kAhead),
                     [](UdpReply& r) { r.reference = sntp::NtpFromUnixNs(kT1 - 315'360'000LL * 1'000'000'000); })},
            Outcome::Time,
            kAhead,
            ""},
        QueryCase{"Precision127",
                  {Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.precision = 127; })},
                  Outcome::BadAnswer,
                  0,
                  "precision of 2^127 s"},
        QueryCase{"PrecisionFinerThanATimestamp",
                  {Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.precision = -33; })},
                  Outcome::BadAnswer,
                  0,
                  "precision of 2^-33 s"},
        QueryCase{"Silence", {}, Outcome::Timeout, 0, ""},
        // An answer from another port never reaches the client.
        QueryCase{"OtherPort",
                  {Changed(FixedAnswer(0), [](UdpReply& r) { r.fromOtherPort = true; })},
                  Outcome::Timeout,
                  0,
                  ""},
        QueryCase{"OtherPortThenSound",
                  {Changed(FixedAnswer(7 * kNs), [](UdpReply& r) { r.fromOtherPort = true; }),
                   Changed(FixedAnswer(kAhead), [](UdpReply& r) { r.delay = std::chrono::milliseconds(50); })},
                  Outcome::Time,
                  kAhead,
                  ""}));

// No fake clocks are installed here, so times and delays are real unless a test installs its own.
class SntpClient : public ::testing::Test {
protected:
    void SetUp() override {
        sntp::TSntpClient::ForgetKissesOfDeath();
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        client.SetTimeout(400);
    }

    // EachRequestCarriesItsOwnRandomTimestamp asks twice without pushing anything, so this script
    // has to serve more than one request.
    ScriptedUdpServer server{UdpScript{timeserver::NtpAnswer()}};
    sntp::TSntpClient client;
};

TEST_F(SntpClient, StartsWithTheDefaults) {
    // A new client is needed because SetUp has already changed the fixture's host, port and
    // timeout.
    const sntp::TSntpClient fresh;
    EXPECT_EQ(fresh.Host(), "");
    EXPECT_EQ(fresh.Port(), 123);
    EXPECT_EQ(fresh.Timeout(), 2500);
}

TEST_F(SntpClient, EachRequestCarriesItsOwnRandomTimestamp) {
    client.Query();
    // Copied before the second query, which replaces the server's last request.
    const std::vector<std::uint8_t> first = server.LastRequest();
    client.Query();
    const std::vector<std::uint8_t> second = server.LastRequest();
    ASSERT_EQ(first.size(), 48u);
    ASSERT_EQ(second.size(), 48u);
    EXPECT_EQ(first[0], 0x23);  // version 4, client mode
    // Bytes 40 to 47 hold the transmit timestamp. Two queries in a row may fall within the same
    // second, so the difference rests on the random fraction in the last four bytes.
    EXPECT_NE(std::vector<std::uint8_t>(first.begin() + 40, first.end()),
              std::vector<std::uint8_t>(second.begin() + 40, second.end()));
}

// With the real clocks, against a server whose clock is ours plus an offset.
TEST_F(SntpClient, MeasuresTheOffsetOfARealClock) {
    server.Push({timeserver::NtpAnswer(kAhead)});
    const sntp::SntpResult r = client.Query();
    // Loopback: the error is far below this; the bench measures it.
    EXPECT_NEAR(r.OffsetSeconds(), 1.234567, 0.05);
    // The delay is the small difference between our elapsed time and the server's holding time,
    // taken from different clock readings, so over loopback it may fall slightly below zero.
    EXPECT_GE(r.delayNs, -kMs);
    EXPECT_EQ(r.StepMicroseconds(), sntp::ClockStepMicroseconds(r.offsetNs));
}

// Whatever its code, a kiss-o'-death keeps the server unasked for the rest of the process,
// by any client: a day later on the monotonic clock, and by a client made afresh.
TEST_F(SntpClient, KissOfDeathOfAnyCodeKeepsTheServerUnaskedForTheRestOfTheProcess) {
    for (const char* code : {"RATE", "DENY", "INIT", "STEP", "XMPL"}) {
        SCOPED_TRACE(code);
        // Without this the next code's first query would be refused unasked, still under the code
        // of the round before.
        sntp::TSntpClient::ForgetKissesOfDeath();
        fakes::SteppingClocks clocks{kT1, kMonotonicStep};
        rtl::ScopedClockSource installed(clocks);
        // The server lives through all the rounds, so its requests are counted from here.
        const std::size_t before = server.Requests();
        server.Push({timeserver::KissOfDeath(code)});
        EXPECT_THROW(client.Query(), sntp::ESntpKissOfDeath);
        // The client's exception can arrive before the server has finished its own count, so the
        // test waits for it.
        ASSERT_TRUE(server.WaitAnswered(before + 1));
        // One day in nanoseconds, added by hand so that a refusal that merely expired after some
        // hours would show up as another request.
        clocks.monotonic += 86'400 * kNs;
        sntp::TSntpClient other;
        other.SetHost("127.0.0.1");
        other.SetPort(server.Port());
        for (sntp::TSntpClient* asking : {&client, &other}) {
            try {
                asking->Query();
                FAIL() << "asked again";
            } catch (const sntp::ESntpKissOfDeath& e) {
                // The refusal repeats the code of the original kiss-o'-death, although no datagram
                // was exchanged this time.
                EXPECT_EQ(e.Code(), code);
                EXPECT_NE(e.Message().find("not asked again while this program runs"), std::string::npos)
                    << e.Message();
            }
        }
        // Two further attempts, by the old client and the new one, have added no request.
        EXPECT_EQ(server.Requests(), before + 1);
    }
    // Only the server that kissed: another one is still asked.
    ScriptedUdpServer another{UdpScript{timeserver::NtpAnswer()}};
    // The host stays the same and the kiss is not forgotten, so it is the port that tells the two
    // servers apart.
    client.SetPort(another.Port());
    EXPECT_NO_THROW(client.Query());
}

TEST_F(SntpClient, ClosedUdpPortIsRefused) {
    // A port just freed: nothing listens there, the system answers "port unreachable".
    std::uint16_t port = 0;
    {
        timeserver::lo::SocketsUp up;
        // Port 0 lets the system choose, and the chosen number comes back through the argument.
        const timeserver::lo::Socket s = timeserver::lo::BoundUdp("127.0.0.1", port);
        timeserver::lo::Close(s);
    }
    client.SetPort(port);
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const net::EIdSocketError& e) {
        // 10061 is the Winsock number for a refused connection (WSAECONNREFUSED).
        EXPECT_EQ(e.LastError(), 10061);
        EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
    }
}

TEST_F(SntpClient, HostAndPortAreRequiredAndDigitsMustBeADottedAddress) {
    client.SetHost("");
    EXPECT_THROW(client.Query(), net::EIdHostRequired);
    client.SetHost("127.0.0.1");
    client.SetPort(0);
    EXPECT_THROW(client.Query(), net::EIdPortRequired);
    // The port is made valid again so that the host is the one thing wrong in the last attempt.
    client.SetPort(server.Port());
    client.SetHost("127.1");
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 11001);
    }
    EXPECT_EQ(server.Requests(), 0u);
}

TEST_F(SntpClient, AsksOverIPv6) {
    int error = 0;
    std::uint16_t port = 0;
    {
        timeserver::lo::SocketsUp up;
        // A trial bind tells whether the machine has an IPv6 loopback; without one the test is
        // skipped rather than failed. The probe is closed before the real server starts.
        const timeserver::lo::Socket probe = timeserver::lo::TryBoundUdp("::1", port, error);
        if (probe == timeserver::lo::kNoSocket) GTEST_SKIP() << "no IPv6 loopback here";
        timeserver::lo::Close(probe);
    }
    ScriptedUdpServer v6({timeserver::NtpAnswer(kAhead)}, "::1");
    // The bare and the bracketed spelling must reach the same server, and the result names it with
    // brackets either way so that the port stays distinct from the address.
    for (const char* host : {"::1", "[::1]"}) {
        client.SetHost(host);
        client.SetPort(v6.Port());
        const sntp::SntpResult r = client.Query();
        EXPECT_NEAR(r.OffsetSeconds(), 1.234567, 0.05);
        EXPECT_EQ(r.server, "[::1]:" + std::to_string(v6.Port()));
        EXPECT_EQ(r.reference, "7F000001");  // over IPv6 the field is not an address
    }
}

}  // namespace
