// What the server box's text names: protocol, host and port, or nothing usable.

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "core/measure/ServerAddress.h"

using sources::ParseServerAddress;
using sources::ServerProtocol;

namespace {

struct AddressCase {
    const char* text;
    ServerProtocol protocol;
    const char* host;
    // 0 where a Time Protocol text gives no port; the other protocols get their default filled in
    // by the parser.
    std::uint16_t port;
};

// The quotes make an empty text and leading or trailing blanks visible in a failure.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

constexpr auto kTime = ServerProtocol::TimeProtocol;
constexpr auto kSntp = ServerProtocol::Sntp;
constexpr auto kBad = ServerProtocol::Invalid;

class ServerAddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressParse, NamesTheServer) {
    const AddressCase c = GetParam();
    const sources::ServerAddress a = ParseServerAddress(c.text);
    EXPECT_EQ(a.protocol, c.protocol);
    // A refused text is checked for its protocol alone, so the "" and 0 in those rows are mere
    // fillers. The parser may still fill in the host, as the end of the fault test shows.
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
        AddressCase{"::1", kTime, "::1", 0},
        // An IPv6 address is handed over without its brackets, whether a port follows or not.
        AddressCase{"[::1]", kTime, "::1", 0}, AddressCase{"[fe80::1%lo]", kTime, "fe80::1%lo", 0},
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
        // nts://: NTS, the key exchange on 4460 unless a port is given.
        AddressCase{"nts://127.0.0.1", ServerProtocol::Nts, "127.0.0.1", 4460},
        AddressCase{"NTS://[::1]:4461", ServerProtocol::Nts, "::1", 4461},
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

// Why a text names nothing: each fault, so that a front end can say it.
TEST(ServerAddressFault, SaysWhatIsWrong) {
    using sources::AddressFault;
    const std::pair<const char*, AddressFault> rows[] = {
        {"http://time.example.org", AddressFault::UnknownScheme},
        {"http://example.org:80", AddressFault::UnknownScheme},
        {"ftp://[::1]:21", AddressFault::UnknownScheme},
        {"[::1", AddressFault::UnbalancedBracket},
        {"ntp://[::1", AddressFault::UnbalancedBracket},
        {"::1]", AddressFault::UnbalancedBracket},
        {"][::1", AddressFault::UnbalancedBracket},
        {"[127.0.0.1]", AddressFault::NotIPv6InBrackets},
        {"[127.0.0.1]:37", AddressFault::NotIPv6InBrackets},
        {"[::1]x", AddressFault::NotIPv6InBrackets},
        {"a[::1]", AddressFault::NotIPv6InBrackets},
        {"[]:123", AddressFault::NotIPv6InBrackets},
        {"127.0.0.1:0", AddressFault::BadPort},
        {"[::1]:", AddressFault::BadPort},
        {"nts://h:65536", AddressFault::BadPort},
        {":37", AddressFault::BadHost},
        {"ntp://", AddressFault::BadHost},
        {"ntp:// 127.0.0.1", AddressFault::BadHost},
        {"0127.0.0.1", AddressFault::NotIPv4},
        {"ntp://2130706433:123", AddressFault::NotIPv4},
        {"127.0.0.1", AddressFault::None},
        {"", AddressFault::None},
    };
    for (const auto& [text, fault] : rows) {
        const sources::ServerAddress a = ParseServerAddress(text);
        EXPECT_EQ(a.fault, fault) << text;
        // Protocol and fault must agree in both directions: Invalid always comes with a reason,
        // and a usable protocol never does.
        EXPECT_EQ(a.protocol == ServerProtocol::Invalid, fault != AddressFault::None) << text;
    }
    // The host survives the refusal, cut free of its port, so that a message can quote it.
    EXPECT_EQ(ParseServerAddress("0127.0.0.1:37").host, "0127.0.0.1");
}

TEST(DefaultPort, IsEachProtocolsOwn) {
    EXPECT_EQ(sources::DefaultPort(ServerProtocol::TimeProtocol), 37);
    EXPECT_EQ(sources::DefaultPort(ServerProtocol::TimeProtocolUdp), 37);
    EXPECT_EQ(sources::DefaultPort(ServerProtocol::Sntp), 123);
    EXPECT_EQ(sources::DefaultPort(ServerProtocol::Nts), 4460);
}

}  // namespace
