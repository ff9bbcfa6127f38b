// A name with several addresses: each is tried in turn until one takes the connection,
// within one connect bound. The names come from a hosts file of the test's own, in a child
// cut off from every network.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/base/net/IdException.h"
#include "core/base/net/TcpStream.h"
#include "tests/support/NetworkIsolation.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

using timeserver::CountThenClose;
using timeserver::ScriptedTimeServer;

// Connects to name:port and reads four bytes; 0 on success, else a code for the message.
int ConnectAndRead(const std::string& name, std::uint16_t port, std::string* peer = nullptr) {
    net::TcpStream stream;
    stream.Connect(name, port, 2000);
    std::byte data[4] = {};
    std::size_t got = 0;
    bool ready = false;
    while (got < sizeof data) {
        if (stream.WaitReadable(2000, ready) != 0 || !ready) return 20;
        std::size_t n = 0;
        if (stream.Receive(data + got, sizeof data - got, n) != 0 || n == 0) return 21;
        got += n;
    }
    if (peer != nullptr) *peer = net::sock::AddressText(stream.PeerAddress());
    return std::to_integer<int>(data[3]) == 0x2A ? 0 : 22;
}

TEST(TcpStream, TriesEachAddressOfANameUntilOneConnects) {
    if (!timeserver::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    // Two servers on one port number, one per family; each test name leads to one of them
    // only through an address where nobody listens.
    const int result = nettest::RunWithoutNetwork(
        [] {
            ScriptedTimeServer v4{CountThenClose(0x2A)};
            const std::uint16_t port = v4.Port();
            std::string peer;
            // ::1 first or second: whichever the resolver puts first refuses or answers.
            if (int r = ConnectAndRead("both.sarnovik.test", port, &peer)) return r;
            if (peer != "127.0.0.1") return 30;
            if (int r = ConnectAndRead("v4only.sarnovik.test", port)) return 40 + r;
            try {
                ConnectAndRead("v6only.sarnovik.test", port);
                return 50;
            } catch (const net::EIdSocketError& e) {
                if (e.LastError() != 10061) return 51;
            }
            ScriptedTimeServer v6{CountThenClose(0x2A), timeserver::OnIPv6Loopback{}};
            if (int r = ConnectAndRead("v6only.sarnovik.test", v6.Port(), &peer)) return 60 + r;
            if (peer != "::1") return 70;
            return 0;
        },
        "::1 both.sarnovik.test v6only.sarnovik.test\n127.0.0.1 both.sarnovik.test v4only.sarnovik.test");
    if (result == nettest::kIsolationUnavailable) GTEST_SKIP() << "no network namespace here (needs root)";
    EXPECT_EQ(result, 0) << "20-22: read, 30: wrong peer, 4x: IPv4-only name, 5x: refused IPv6 name, "
                            "6x/70: IPv6-only name";
}

TEST(TcpStream, SendsAndReportsItsPeer) {
    ScriptedTimeServer server{timeserver::Script().StaySilent()};
    net::TcpStream stream;
    stream.Connect("127.0.0.1", server.Port(), 2000);
    ASSERT_TRUE(stream.Opened());
    EXPECT_EQ(net::sock::AddressText(stream.PeerAddress()), "127.0.0.1");
    EXPECT_EQ(stream.PeerPort(), server.Port());
    const std::byte hello[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
    EXPECT_EQ(stream.SendAll(hello, sizeof hello, 2000), 0);
    stream.Close();
    EXPECT_FALSE(stream.Opened());
    ASSERT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(server.BytesReceived(), 3u);
}

}  // namespace
