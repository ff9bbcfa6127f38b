// TNtsClient against chronyd as a real NTS server on loopback, its clock 2.5 s ahead of ours.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/protocols/nts/NtsClient.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/sntp/SntpClient.h"
#include "tests/support/NtsTestServers.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kServerAhead = 2'500 * kMs;
// An exchange's offset is off by at most half its delay (the two legs' difference); the
// margin is for the clocks' readings on a loaded machine, under sanitizers or wine.
constexpr std::int64_t kOffsetMargin = 2 * kMs;

// The test program's one chronyd, 2.5 s ahead.
ntstest::ChronyNtsServer& Server() { return ntstest::SharedChronyNtsServer(); }

class NtsAgainstChrony : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        try {
            endpoints = Server().Endpoints();
        } catch (const std::exception& e) {
            FAIL() << "the NTS server could not be started: " << e.what();
        }
        client.SetHost(GetParam());
        client.SetPort(endpoints.kePort);
        client.SetCaFile(endpoints.caFile);
        client.SetTimeout(2000);
        sntp::TSntpClient::ForgetKissesOfDeath();
    }

    void ExpectSound(const nts::NtsResult& r) {
        EXPECT_NEAR(static_cast<double>(r.sample.offsetNs), static_cast<double>(kServerAhead),
                    static_cast<double>(r.sample.delayNs / 2 + kOffsetMargin))
            << "delay " << r.sample.delayNs << " ns";
        // On loopback the delay is microseconds, and the two sides' stamps can put it a few
        // microseconds below zero.
        EXPECT_GT(r.sample.delayNs, -kMs);
        EXPECT_LT(r.sample.delayNs, 50 * kMs);
        EXPECT_GE(r.sample.stratum, 2);  // local stratum 2, or one more
        EXPECT_LE(r.sample.stratum, 3);
        EXPECT_NE(r.sample.leap, 3);
        // chronyd names its NTP port when it is not 123, and no other server.
        EXPECT_EQ(r.ntpPort, endpoints.ntpPort);
        EXPECT_EQ(r.ntpHost, GetParam());
    }

    ntstest::NtsServerEndpoints endpoints;
    nts::TNtsClient client;
};

TEST_P(NtsAgainstChrony, KeyExchangeThenCookiesWithoutOne) {
    const nts::NtsResult first = client.Query();
    EXPECT_TRUE(first.keyExchanged);
    ExpectSound(first);
    // Eight cookies from the key exchange, one spent, one back.
    EXPECT_EQ(client.CookiesHeld(), 8u);

    const nts::NtsResult second = client.Query();
    EXPECT_FALSE(second.keyExchanged);
    ExpectSound(second);
    EXPECT_EQ(client.CookiesHeld(), 8u);
    EXPECT_EQ(second.sample.server, first.sample.server);

    client.Forget();
    EXPECT_EQ(client.CookiesHeld(), 0u);
    const nts::NtsResult third = client.Query();
    EXPECT_TRUE(third.keyExchanged);
    ExpectSound(third);
}

// The server as a dotted IPv4 address, IPv6 bare and in brackets, and by name (SNI and the
// certificate's DNS name; LOCALHOST resolves to 127.0.0.1).
INSTANTIATE_TEST_SUITE_P(Hosts, NtsAgainstChrony, ::testing::Values("127.0.0.1", "::1", "[::1]", "localhost"),
                         [](const auto& info) {
                             const std::string host = info.param;
                             if (host == "127.0.0.1") return std::string("IPv4");
                             if (host == "::1") return std::string("IPv6");
                             if (host == "[::1]") return std::string("IPv6InBrackets");
                             return std::string("Name");
                         });

// Cookies are kept per key-exchange server: another port is another server.
TEST(NtsAgainstChronyCookies, AreKeptPerServer) {
    ntstest::NtsServerEndpoints endpoints;
    try {
        endpoints = Server().Endpoints();
    } catch (const std::exception& e) {
        FAIL() << "the NTS server could not be started: " << e.what();
    }
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(endpoints.kePort);
    client.SetCaFile(endpoints.caFile);
    EXPECT_TRUE(client.Query().keyExchanged);
    client.SetHost("::1");
    EXPECT_EQ(client.CookiesHeld(), 0u);
    EXPECT_TRUE(client.Query().keyExchanged);
    client.SetHost("127.0.0.1");
    EXPECT_EQ(client.CookiesHeld(), 8u);
    EXPECT_FALSE(client.Query().keyExchanged);
}

// Without the test authority the system's trust store is used, and it does not know ours.
TEST(NtsAgainstChronyTrust, SystemStoreDoesNotTrustTheTestAuthority) {
    ntstest::NtsServerEndpoints endpoints;
    try {
        endpoints = Server().Endpoints();
    } catch (const std::exception& e) {
        FAIL() << "the NTS server could not be started: " << e.what();
    }
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(endpoints.kePort);
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsCertificate& e) {
        EXPECT_EQ(e.Why(), nts::ENtsCertificate::Reason::UnknownIssuer) << e.Message();
    }
}

}  // namespace
