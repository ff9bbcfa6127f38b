/*
 * Checks the addresses found for host texts that need no name lookup, and the text form of an
 * address with its port. Each table row either names the expected first address or leaves it out,
 * and the test body then takes the success or the refusal branch. Addresses are compared as text,
 * which also fixes how they are written out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/net/SocketLayer.h"

namespace {

struct AddressCase {
    const char* host;
    std::optional<const char*> text;  // the first address; none: refused with 11001
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.host << '"'; }

class ServerAddresses : public ::testing::TestWithParam<AddressCase> {
protected:
    // Built with the fixture and destroyed after the test body, so the socket layer is held
    // throughout each search.
    net::SocketLayerUser layer;
};

TEST_P(ServerAddresses, AreFoundWithoutALookUp) {
    const AddressCase c = GetParam();
    if (c.text) {
        const auto addresses = net::FindServerAddresses(c.host);
        ASSERT_FALSE(addresses.empty());
        EXPECT_EQ(net::sock::AddressText(addresses.front()), *c.text);
    } else {
        try {
            net::FindServerAddresses(c.host);
            FAIL() << "taken";
        } catch (const net::EIdSocketError& e) {
            EXPECT_EQ(e.LastError(), 11001);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ServerAddresses,
    ::testing::Values(AddressCase{"127.0.0.2", "127.0.0.2"}, AddressCase{"010.0.0.1", "10.0.0.1"},
                      AddressCase{"LocalHost", "127.0.0.1"}, AddressCase{"::1", "::1"}, AddressCase{"[::1]", "::1"},
                      AddressCase{"[2001:DB8::1]", "2001:db8::1"},
                      // Digits and dots only: a dotted address or nothing, never the resolver's reading.
                      AddressCase{"127.1", std::nullopt}, AddressCase{"2130706433", std::nullopt},
                      AddressCase{"1.2.3.4.", std::nullopt}, AddressCase{"256.0.0.1", std::nullopt},
                      AddressCase{"[127.0.0.1]", std::nullopt}));

TEST(EndpointText, BracketsIPv6) {
    EXPECT_EQ(net::EndpointText(net::sock::IpAddress::FromIPv4(0x7F000001), 123), "127.0.0.1:123");
    net::sock::IpAddress v6;
    ASSERT_TRUE(net::sock::ParseNumericIPv6("::1", v6));
    // Without brackets the port's colon could not be told from those of the address.
    EXPECT_EQ(net::EndpointText(v6, 123), "[::1]:123");
}

}  // namespace
