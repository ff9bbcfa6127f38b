/*
 * Checks how a server's host text is sorted before a resolver is asked: the strict dotted IPv4
 * parser, the localhost comparison, the test for number-like text and the address search that
 * returns or refuses. The parser reports a refusal as an empty optional, while the search raises
 * an exception carrying code 11001. The parser cases run from a table, the others loop over
 * literals and name the failing text in the output. None of the cases needs a working resolver.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/net/HostAddress.h"
#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"

namespace {

struct Dotted {
    const char* text;
    std::optional<std::uint32_t> address;
};

// GoogleTest finds this by argument-dependent lookup. The quotes make a leading or trailing blank,
// or an empty text, visible in a failure.
void PrintTo(const Dotted& d, std::ostream* os) { *os << '"' << d.text << '"'; }

class DottedAddress : public ::testing::TestWithParam<Dotted> {};

TEST_P(DottedAddress, IsTakenOnlyInTheStrictForm) {
    EXPECT_EQ(net::ParseDottedIPv4(GetParam().text), GetParam().address);
}

// Up to three digits an octet are read as decimal, so 010 gives 10 (0x0A) and not the octal 8,
// while the four digits of 0001 are refused although their value would fit.
INSTANTIATE_TEST_SUITE_P(Forms, DottedAddress,
                         ::testing::Values(Dotted{"127.0.0.1", 0x7F000001u}, Dotted{"0.0.0.0", 0u},
                                           Dotted{"255.255.255.255", 0xFFFFFFFFu}, Dotted{"192.168.1.20", 0xC0A80114u},
                                           Dotted{"010.001.000.009", 0x0A010009u},  // leading zeros are decimal
                                           // Everything else goes to the resolver.
                                           Dotted{"256.1.1.1", std::nullopt}, Dotted{"1.2.3.999", std::nullopt},
                                           Dotted{"1.2.3", std::nullopt}, Dotted{"1.2.3.4.5", std::nullopt},
                                           Dotted{"1.2.3.4.", std::nullopt}, Dotted{".1.2.3.4", std::nullopt},
                                           Dotted{" 1.2.3.4", std::nullopt}, Dotted{"1.2.3.4 ", std::nullopt},
                                           Dotted{"1..2.3", std::nullopt}, Dotted{"0001.2.3.4", std::nullopt},
                                           Dotted{"0x7f.0.0.1", std::nullopt}, Dotted{"2130706433", std::nullopt},
                                           Dotted{"-1.2.3.4", std::nullopt}, Dotted{"::1", std::nullopt},
                                           Dotted{"", std::nullopt}, Dotted{"time.example", std::nullopt}));

TEST(DottedAddress, EmbeddedNulIsNotAnAddress) {
    // The length of 10 takes in the nine characters and the NUL after them. Built from the bare
    // literal, the string would end before the NUL and be a valid address.
    EXPECT_EQ(net::ParseDottedIPv4(std::string("127.0.0.1\0", 10)), std::nullopt);
}

TEST(LocalhostName, MatchesInAnyLetterCaseOnly) {
    for (const char* yes : {"LOCALHOST", "localhost", "LocalHost", "lOcAlHoSt"}) {
        EXPECT_TRUE(net::IsLocalhostName(yes)) << yes;
    }
    for (const char* no :
         {"localhost.", " localhost", "localhost ", "localhos", "localhost6", "127.0.0.1", "", "LOCALHOST\n"}) {
        EXPECT_FALSE(net::IsLocalhostName(no)) << no;
    }
}

// Texts a resolver would read as numbers in another base, or as a short or bare form: the
// same number written two ways must never reach two hosts, so each is refused outright.
TEST(ServerAddress, RefusesNumericTextsThatAreNotStrictDottedAddresses) {
    for (const char* text : {"0127.0.0.1", "0010.0.0.1", "0001.2.3.4", "2130706433", "1.2.3", "1.2.3.4.5", "1.2.3.4.",
                             "1..2.3", "256.1.1.1", "0x7f.0.0.1", "0X7F000001", "127.0.0.0x1", "."}) {
        try {
            net::FindServerAddresses(text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << text << " was taken";
        } catch (const net::EIdNotAnIPv4Address& e) {
            EXPECT_EQ(e.LastError(), 11001);
            EXPECT_NE(e.Message().find(std::string("'") + text + "' is not an IPv4 address"), std::string::npos)
                << e.Message();
        }
    }
}

TEST(NumericAddress, NamesWithALetterPartAreNotNumeric) {
    // In 0xg.1 the g is no hex digit, and 1e3 has no 0x prefix, so its e counts as a letter. The
    // empty text, the IPv6 form and the leading blank are not numeric either.
    for (const char* name :
         {"time.example", "0x7f.example", "1.2.3.com", "0xg.1", "localhost", "", "::1", " 1.2.3.4", "1e3"}) {
        EXPECT_FALSE(net::LooksLikeNumericAddress(name)) << name;
    }
}

TEST(ServerAddress, NeedsNoResolverForDottedOrLocalhost) {
    using net::sock::IpAddress;
    // Comparing whole vectors also requires that exactly one address comes back.
    EXPECT_EQ(net::FindServerAddresses("10.1.2.3"), std::vector<IpAddress>{IpAddress::FromIPv4(0x0A010203u)});
    EXPECT_EQ(net::FindServerAddresses("LocalHost"), std::vector<IpAddress>{IpAddress::FromIPv4(net::kLoopbackIPv4)});
}

}  // namespace
