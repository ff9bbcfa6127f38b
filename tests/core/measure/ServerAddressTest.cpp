// What the server box's text names: protocol, host and port, or nothing usable.

#include <gtest/gtest.h>

#include <ostream>

#include "core/measure/ServerAddress.h"

using sources::ParseServerAddress;
using sources::ServerProtocol;

namespace {

struct AddressCase {
    const char* text;
    ServerProtocol protocol;
    const char* host;
    std::uint16_t port;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

constexpr auto kTime = ServerProtocol::TimeProtocol;
constexpr auto kSntp = ServerProtocol::Sntp;
constexpr auto kBad = ServerProtocol::Invalid;

class ServerAddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressParse, NamesTheServer) {
    const AddressCase c = GetParam();
    const sources::ServerAddress a = ParseServerAddress(c.text);
    EXPECT_EQ(a.protocol, c.protocol);
    if (c.protocol != kBad) {
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerAddressParse,
    ::testing::Values(
        // A plain address goes over unchanged, blanks and all; the client keeps its port.
        AddressCase{"time.example.org", kTime, "time.example.org", 0}, AddressCase{"127.0.0.1", kTime, "127.0.0.1", 0},
        AddressCase{" 127.0.0.1 ", kTime, " 127.0.0.1 ", 0}, AddressCase{"", kTime, "", 0},
        AddressCase{"::1", kTime, "::1", 0}, AddressCase{"[::1]", kTime, "[::1]", 0},
        // host:port: the Time Protocol on that port.
        AddressCase{"127.0.0.1:3737", kTime, "127.0.0.1", 3737},
        AddressCase{"time.example.org:37", kTime, "time.example.org", 37},
        AddressCase{"[::1]:3737", kTime, "::1", 3737}, AddressCase{"127.0.0.1:65535", kTime, "127.0.0.1", 65535},
        AddressCase{"127.0.0.1:00037", kTime, "127.0.0.1", 37},
        // ntp://: SNTP, on 123 unless a port is given.
        AddressCase{"ntp://127.0.0.1", kSntp, "127.0.0.1", 123},
        AddressCase{"ntp://127.0.0.1:1234", kSntp, "127.0.0.1", 1234},
        AddressCase{"NTP://pool.example.org", kSntp, "pool.example.org", 123},
        AddressCase{"ntp://[::1]", kSntp, "::1", 123}, AddressCase{"ntp://[::1]:1234", kSntp, "::1", 1234},
        AddressCase{"ntp://::1", kSntp, "::1", 123},
        // Bad ports and broken addresses name nothing.
        AddressCase{"127.0.0.1:0", kBad, "", 0}, AddressCase{"127.0.0.1:65536", kBad, "", 0},
        AddressCase{"127.0.0.1:123456", kBad, "", 0}, AddressCase{"127.0.0.1:", kBad, "", 0},
        AddressCase{"127.0.0.1:37a", kBad, "", 0}, AddressCase{"127.0.0.1:-37", kBad, "", 0},
        AddressCase{"127.0.0.1: 37", kBad, "", 0}, AddressCase{":37", kBad, "", 0}, AddressCase{"[::1]:", kBad, "", 0},
        AddressCase{"http://time.example.org", kBad, "", 0}, AddressCase{"ntp://", kBad, "", 0},
        AddressCase{"ntp://127.0.0.1:0", kBad, "", 0}, AddressCase{"ntp://127.0.0.1:70000", kBad, "", 0},
        AddressCase{"ntp://127.0.0.1:", kBad, "", 0}, AddressCase{"ntp://[::1", kBad, "", 0},
        AddressCase{"ntp://[]:123", kBad, "", 0}, AddressCase{"ntp://[::1]x", kBad, "", 0},
        AddressCase{"ntp:// 127.0.0.1", kBad, "", 0}, AddressCase{"ntp://:123", kBad, "", 0}));

}  // namespace
