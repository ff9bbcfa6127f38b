// Measuring for a sync against scripted loopback servers, with the real clocks: one request
// to each server unless a burst is asked for, two seconds between the requests of a burst to
// one server, the answer with the lowest delay kept, and a kiss-o'-death that ends every later
// request to its server in the process. Nothing here sets the clock.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/measure/TimeSource.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/sync/MeasureForSync.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

using sources::Measurement;
using sources::ServerAddress;
using sources::ServerProtocol;
using timeserver::ScriptedUdpServer;
using timeserver::UdpReply;

constexpr std::int64_t kMs = 1'000'000;

ServerAddress Ntp(const ScriptedUdpServer& server) { return {ServerProtocol::Sntp, "127.0.0.1", server.Port()}; }

UdpReply AnswerAfter(std::chrono::milliseconds pause) {
    UdpReply r = timeserver::NtpAnswer(250 * kMs);
    r.delay = pause;
    return r;
}

class MeasureForSync : public ::testing::Test {
protected:
    void SetUp() override { sntp::TSntpClient::ForgetKissesOfDeath(); }
    void TearDown() override { sntp::TSntpClient::ForgetKissesOfDeath(); }
};

// By default each server hears one request, whichever way the sync measures: with the
// caller's time source (the window) or with one made from settings per address (the CLI).
TEST_F(MeasureForSync, AsksEachServerOnceByDefault) {
    ScriptedUdpServer a({timeserver::NtpAnswer(250 * kMs)});
    ScriptedUdpServer b({timeserver::NtpAnswer(250 * kMs)});
    ScriptedUdpServer udpTime({timeserver::CountReply(3574368000u)});
    const std::vector<ServerAddress> addresses{
        Ntp(a), Ntp(b), {ServerProtocol::TimeProtocolUdp, "127.0.0.1", udpTime.Port()}};
    sources::TimeSource source;
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the caller's time source" : "time sources made from settings");
        const std::vector<Measurement> ms = own ? clocksync::MeasureForSync(source, addresses)
                                                : clocksync::MeasureForSync(sources::Settings{}, addresses);
        ASSERT_EQ(ms.size(), 3u);
        EXPECT_TRUE(ms[0].ntp && ms[1].ntp && ms[2].answer);
        EXPECT_EQ(ms[1].port, b.Port());
        EXPECT_NEAR(static_cast<double>(ms[0].ntp->result.offsetNs), 250.0 * kMs, 50.0 * kMs);
    }
    EXPECT_EQ(a.Requests(), 2u);
    EXPECT_EQ(b.Requests(), 2u);
    EXPECT_EQ(udpTime.Requests(), 2u);
    // Fewer than one sample is one.
    clocksync::MeasureForSync(source, {Ntp(a)}, 0);
    EXPECT_EQ(a.Requests(), 3u);
    // A server named twice is asked once, its answer standing for both.
    for (const bool own : {true, false}) {
        const std::vector<Measurement> twice = own ? clocksync::MeasureForSync(source, {Ntp(a), Ntp(b), Ntp(a)})
                                                   : clocksync::MeasureForSync(sources::Settings{}, {Ntp(a), Ntp(a)});
        EXPECT_TRUE(twice.front().ntp && twice.back().ntp);
    }
    EXPECT_EQ(a.Requests(), 5u);
}

// A burst of three to two servers at once: each server hears three requests, at least two
// seconds apart, and the answer that came back quickest is kept. The Time Protocol is asked
// once all the same.
TEST_F(MeasureForSync, ABurstKeepsTwoSecondsBetweenTheRequestsToAServerAndTheLowestDelay) {
    ScriptedUdpServer slowFirst({});
    for (const int pause : {60, 0, 30}) slowFirst.Push({AnswerAfter(std::chrono::milliseconds(pause))});
    ScriptedUdpServer other({AnswerAfter(std::chrono::milliseconds(0))});
    ScriptedUdpServer udpTime({timeserver::CountReply(3574368000u)});
    sources::TimeSource source;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Measurement> ms = clocksync::MeasureForSync(
        source, {Ntp(slowFirst), Ntp(other), {ServerProtocol::TimeProtocolUdp, "127.0.0.1", udpTime.Port()}}, 3);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(slowFirst.Requests(), 3u);
    EXPECT_EQ(other.Requests(), 3u);
    EXPECT_EQ(udpTime.Requests(), 1u);
    for (const ScriptedUdpServer* server : {&slowFirst, &other}) {
        for (const double gap : server->GapsSeconds()) EXPECT_GE(gap, 1.95) << "requests too close together";
    }
    // The second answer, sent at once: below the 30 ms of the third and the 60 ms of the first.
    ASSERT_TRUE(ms[0].ntp);
    EXPECT_LT(ms[0].ntp->result.delayNs, 30 * kMs);
    // The whole burst, not its last request.
    EXPECT_GE(ms[0].seconds, 3.9);
    EXPECT_LE(ms[0].seconds, took);
}

// A kiss-o'-death, of any code, ends the burst at once and keeps the server unasked in every
// later measurement of the process, through another time source too; the answer that came
// before it still counts.
TEST_F(MeasureForSync, AKissOfDeathEndsTheRequestsToItsServerForTheRestOfTheProcess) {
    ScriptedUdpServer kissing({timeserver::NtpAnswer(250 * kMs)});
    kissing.Push({timeserver::NtpAnswer(250 * kMs)});
    kissing.Push({timeserver::KissOfDeath("INIT")});
    ScriptedUdpServer other({timeserver::NtpAnswer(250 * kMs)});
    sources::TimeSource source;
    std::vector<Measurement> ms = clocksync::MeasureForSync(source, {Ntp(kissing), Ntp(other)}, 3);
    EXPECT_EQ(kissing.Requests(), 2u);
    EXPECT_EQ(other.Requests(), 3u);
    ASSERT_TRUE(ms[0].ntp) << "the answer before the kiss";

    ms = clocksync::MeasureForSync(sources::Settings{}, {Ntp(kissing), Ntp(kissing), Ntp(other)}, 1);
    EXPECT_EQ(kissing.Requests(), 2u);
    for (const std::size_t i : {0u, 1u}) {
        EXPECT_FALSE(ms[i].Answered());
        EXPECT_EQ(ms[i].failure.kissCode, "INIT");
    }
    EXPECT_TRUE(ms[2].ntp);
}

// A key exchange that fails (the server closes before TLS) ends the burst: another try
// would be another key exchange, each up to its whole bound.
TEST_F(MeasureForSync, AFailedKeyExchangeEndsTheBurst) {
    timeserver::ScriptedTimeServer keServer;  // takes the connection, closes at once
    const ServerAddress nts{ServerProtocol::Nts, "127.0.0.1", keServer.Port()};
    sources::TimeSource source;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Measurement> m = clocksync::MeasureForSync(source, {nts}, 3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_FALSE(m[0].Answered());
    EXPECT_EQ(sources::CauseOf(m[0]), sources::FailureCause::KeyExchange) << m[0].failure.message;
    EXPECT_EQ(keServer.Accepted(), 1u);
    EXPECT_LT(seconds, 1.9) << "a second request of the burst was made";
}

}  // namespace
