// One measurement per protocol through the time-source layer, against scripted loopback
// servers over IPv4 and IPv6: the reading each protocol gives, and every failure as the
// class, message and code of what was raised. Nothing here sets the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/base/rtl/Clocks.h"
#include "core/base/rtl/Now.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/measure/TimeSource.h"
#include "tests/support/Fakes.h"
#include "tests/support/LoopbackUdp.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

using sources::Measurement;
using sources::ServerAddress;
using sources::ServerProtocol;

constexpr std::uint32_t kKnownCount = 3574368000u;  // 2013-04-08 00:00 UTC
constexpr double kKnownLocal = 41372.333333333336;  // 08:00 at 8 h east
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kT1 = 1'797'336'000LL * 1'000'000'000;  // 2026-12-15 12:00:00 UTC
constexpr double kLocalNow = 41372.5;                          // what the fake local clock reads

// The real-time clock stands at kT1; each monotonic reading is 10 ms after the last, so an
// SNTP answer comes 10 ms after its request.
class FixedLocalClock : public rtl::LocalClock {
public:
    rtl::TDateTime Now() override { return kLocalNow; }
};

// An SNTP answer that measures exactly offsetNs with the fake clocks (delay 8 ms).
timeserver::UdpReply ExactAnswer(std::int64_t offsetNs) {
    timeserver::UdpReply r;
    r.fixedTimes = true;
    r.receive = timeserver::NtpFromUnixNs(kT1 + offsetNs + 4 * kMs);
    r.transmit = timeserver::NtpFromUnixNs(kT1 + offsetNs + 6 * kMs);
    return r;
}

bool HasIPv6() { return timeserver::HasIPv6Loopback(); }

// A server of one protocol on one loopback address, started by the case.
struct Server {
    std::unique_ptr<timeserver::ScriptedTimeServer> tcp;
    std::unique_ptr<timeserver::ScriptedUdpServer> udp;
    std::uint16_t Port() const { return tcp ? tcp->Port() : udp->Port(); }
};

struct MeasureCase {
    std::string name;
    ServerProtocol protocol;
    bool ipv6;
    std::function<Server(bool ipv6)> start;
    // Expected: an answer's reading, or a failure's class (and code, or kiss code).
    const char* failureClass = nullptr;
    std::int32_t lastError = 0;
    const char* kissCode = "";
};

void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

Server TcpCount(bool ipv6) {
    Server s;
    s.tcp = ipv6 ? std::make_unique<timeserver::ScriptedTimeServer>(timeserver::CountThenClose(kKnownCount),
                                                                    timeserver::OnIPv6Loopback{})
                 : std::make_unique<timeserver::ScriptedTimeServer>(timeserver::CountThenClose(kKnownCount));
    return s;
}

Server Udp(timeserver::UdpScript script, bool ipv6) {
    Server s;
    s.udp = std::make_unique<timeserver::ScriptedUdpServer>(std::move(script), ipv6 ? "::1" : "127.0.0.1");
    return s;
}

class TimeSourceMeasure : public ::testing::TestWithParam<MeasureCase> {
protected:
    void SetUp() override { sntp::TSntpClient::ForgetKissesOfDeath(); }
    void TearDown() override { sntp::TSntpClient::ForgetKissesOfDeath(); }

    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::SteppingTicks ticks{0, 100};  // a TCP read or a UDP exchange takes 100 ms
    rtl::ScopedTickSource ticksInstalled{ticks};
    fakes::SteppingClocks clocks{kT1, 10 * kMs};
    rtl::ScopedClockSource clocksInstalled{clocks};
    FixedLocalClock local;
    rtl::ScopedLocalClock localInstalled{local};
};

TEST_P(TimeSourceMeasure, GivesOneReadingOrTheFailure) {
    const MeasureCase c = GetParam();
    if (c.ipv6 && !HasIPv6()) GTEST_SKIP() << "no IPv6 loopback here";
    const Server server = c.start(c.ipv6);
    sources::Settings settings;
    settings.readTimeoutMs = 300;
    const std::string host = c.ipv6 ? "::1" : "127.0.0.1";
    const Measurement m = sources::MeasureOnce(ServerAddress{c.protocol, host, server.Port()}, settings);

    EXPECT_EQ(m.host, host);
    EXPECT_EQ(m.port, server.Port());
    EXPECT_EQ(m.protocol, c.protocol);
    if (c.failureClass != nullptr) {
        EXPECT_FALSE(m.Answered());
        EXPECT_EQ(m.failure.className, c.failureClass) << m.failure.message;
        EXPECT_EQ(m.failure.host, host);
        EXPECT_EQ(m.failure.port, server.Port());
        EXPECT_EQ(m.failure.lastError.value_or(0), c.lastError);
        EXPECT_EQ(m.failure.kissCode, c.kissCode);
        return;
    }
    ASSERT_TRUE(m.Answered()) << m.failure.className << ": " << m.failure.message;
    EXPECT_EQ(m.clockAfter, kLocalNow);
    if (c.protocol == ServerProtocol::Sntp) {
        ASSERT_TRUE(m.ntp);
        EXPECT_FALSE(m.answer);
        EXPECT_NEAR(static_cast<double>(m.ntp->result.offsetNs), 1'234'567'000.0, 2.0);
        EXPECT_NEAR(static_cast<double>(m.ntp->result.delayNs), 8.0 * kMs, 2.0);
        // Both clocks at T4 (T1 + 10 ms), in the zone's local time.
        const double t4 = sntp::UnixNsToDateTime(kT1 + 10 * kMs) + 1.0 / 3.0;
        EXPECT_NEAR(m.ntp->system, t4, 1e-9);
        EXPECT_NEAR((m.ntp->networkTime - m.ntp->system) * 86400.0, 1.234567, 1e-6);
        EXPECT_EQ(m.ntp->result.server, (c.ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(server.Port()));
    } else {
        ASSERT_TRUE(m.answer);
        EXPECT_FALSE(m.ntp);
        EXPECT_EQ(m.answer->count, kKnownCount);
        EXPECT_EQ(m.answer->roundTripDelayMs, 50u);
        EXPECT_EQ(m.answer->datetime, kKnownLocal);
        EXPECT_EQ(m.answer->system, kLocalNow);
        EXPECT_EQ(m.answer->baseDate, 2.0);
        EXPECT_EQ(m.answer->port, server.Port());
    }
}

std::vector<MeasureCase> Cases() {
    std::vector<MeasureCase> cases;
    for (const bool v6 : {false, true}) {
        const std::string at = v6 ? "OverIPv6" : "OverIPv4";
        auto name = [&](const char* what) { return what + at; };
        cases.push_back({name("TimeProtocolTcp"), ServerProtocol::TimeProtocol, v6, TcpCount});
        cases.push_back({name("TimeProtocolUdp"), ServerProtocol::TimeProtocolUdp, v6,
                         [](bool ipv6) { return Udp({timeserver::CountReply(kKnownCount)}, ipv6); }});
        cases.push_back({name("Sntp"), ServerProtocol::Sntp, v6,
                         [](bool ipv6) { return Udp({ExactAnswer(1'234'567'000)}, ipv6); }});
        cases.push_back({name("SntpKissOfDeath"), ServerProtocol::Sntp, v6,
                         [](bool ipv6) { return Udp({timeserver::KissOfDeath("DENY")}, ipv6); }, "ESntpKissOfDeath", 0,
                         "DENY"});
        cases.push_back(
            {name("SntpSilence"), ServerProtocol::Sntp, v6, [](bool ipv6) { return Udp({}, ipv6); }, "EIdReadTimeout"});
        cases.push_back({name("UdpShortAnswer"), ServerProtocol::TimeProtocolUdp, v6,
                         [](bool ipv6) {
                             return Udp({timeserver::RawReply({1, 2})}, ipv6);
                         },
                         "EUdpTimeBadAnswer"});
        cases.push_back({name("TcpClosedWithoutData"), ServerProtocol::TimeProtocol, v6,
                         [](bool ipv6) {
                             Server s;
                             s.tcp =
                                 ipv6 ? std::make_unique<timeserver::ScriptedTimeServer>(timeserver::Script().Close(),
                                                                                         timeserver::OnIPv6Loopback{})
                                      : std::make_unique<timeserver::ScriptedTimeServer>(timeserver::Script().Close());
                             return s;
                         },
                         "EIdConnClosedGracefully"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Protocols, TimeSourceMeasure, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MeasureCase>& i) { return i.param.name; });

class TimeSourceFixture : public ::testing::Test {
protected:
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
};

// A refused port and an address that names nothing are failures of the measurement, never
// exceptions out of it; the latter asks nobody.
TEST_F(TimeSourceFixture, RefusedAndUnusableAddressesAreFailures) {
    const timeserver::RefusedPort refused;
    sources::TimeSource source;
    Measurement m = source.Measure({ServerProtocol::TimeProtocol, "127.0.0.1", refused.Port()});
    EXPECT_FALSE(m.Answered());
    EXPECT_EQ(m.failure.className, "EIdSocketError");
    EXPECT_EQ(m.failure.lastError, 10061);
    EXPECT_EQ(m.failure.message, "Socket Error # 10061\r\nConnection refused.");

    m = source.Measure(sources::ParseServerAddress("http://127.0.0.1"));
    EXPECT_FALSE(m.Answered());
    EXPECT_EQ(m.failure.className, "EServerAddress");
    EXPECT_EQ(m.failure.host, "http://127.0.0.1");

    m = source.Measure({ServerProtocol::TimeProtocol, "0127.0.0.1", 37});
    EXPECT_EQ(m.failure.className, "EIdNotAnIPv4Address");
    EXPECT_EQ(m.failure.lastError, 11001);
}

// "host:port" lends the TCP client a port for as long as such addresses are asked; a plain
// host asks on the client's own port again. The client keeps the host as given.
TEST_F(TimeSourceFixture, AnAddressPortIsLentToTheTcpClient) {
    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(kKnownCount)};
    timeclient::TIdTime tcp;
    tcp.SetPort(server.Port());
    sources::TimeSource source(&tcp);
    const timeserver::RefusedPort other;
    Measurement m = source.Measure(sources::ParseServerAddress("127.0.0.1:" + std::to_string(other.Port())));
    EXPECT_EQ(m.failure.lastError, 10061);
    EXPECT_EQ(tcp.Port(), other.Port());
    m = source.Measure(sources::ParseServerAddress("127.0.0.1"));
    ASSERT_TRUE(m.answer) << m.failure.message;
    EXPECT_EQ(m.answer->count, kKnownCount);
    EXPECT_EQ(tcp.Port(), server.Port());
    EXPECT_EQ(tcp.Host(), "127.0.0.1");
}

// The settings of a one-off measurement reach the client: the read bound ends a silent
// server's query, and a base date moves what the count means.
TEST_F(TimeSourceFixture, SettingsReachTheClients) {
    timeserver::ScriptedTimeServer silent{timeserver::Script().StaySilent()};
    sources::Settings settings;
    settings.readTimeoutMs = 200;
    settings.port = silent.Port();
    const auto start = std::chrono::steady_clock::now();
    Measurement m = sources::MeasureOnce({ServerProtocol::TimeProtocol, "127.0.0.1", 0}, settings);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m.failure.className, "EIdReadTimeout");
    EXPECT_LT(took, std::chrono::seconds(2));

    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(86400u * 3)};
    settings.port = server.Port();
    settings.baseDate = 10.5;  // its whole days count
    m = sources::MeasureOnce({ServerProtocol::TimeProtocol, "127.0.0.1", 0}, settings);
    ASSERT_TRUE(m.answer) << m.failure.message;
    EXPECT_NEAR(m.answer->datetime, 13.0 + 1.0 / 3.0, 1e-9);
    EXPECT_EQ(m.answer->baseDate, 10.5);
}

}  // namespace
