/*
 * Drives the TCP client against scripted loopback servers through connecting, reading, timing out,
 * failing and disconnecting. The client makes its handler at the first connect, keeps it across a
 * disconnect and destroys it when a connect fails, and many cases follow that handler's pointer.
 * The fixture's server answers with its default script unless a case pushes another for the next
 * connection. Where a failure could leak a socket, the number of open descriptors is compared
 * before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/net/IdException.h"
#include "core/base/net/IdTCPClient.h"
#include "core/base/net/SocketLayer.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/core/base/net/TcpClientFixture.h"

using namespace std::chrono_literals;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

namespace {

using TcpClient = TcpClientFixture;

TEST_F(TcpClient, StartsClosedWithTheDefaults) {
    net::TIdTCPClientCustom fresh;
    EXPECT_EQ(fresh.Host(), "");
    EXPECT_EQ(fresh.Port(), 0);
    EXPECT_EQ(fresh.ConnectTimeout(), 0);
    EXPECT_EQ(fresh.ReadTimeout(), -1);
    EXPECT_EQ(fresh.IPVersion(), net::TIdIPVersion::Id_IPv4);
    EXPECT_EQ(fresh.IOHandler(), nullptr);
    EXPECT_FALSE(fresh.Connected());
    // Disconnecting a client that never connected does nothing, so callers need not check first.
    EXPECT_NO_THROW(fresh.Disconnect());
}

TEST_F(TcpClient, HostIsKeptExactlyAsSet) {
    // The blanks, the capitals and the trailing dot must all survive, since the setter neither
    // trims nor folds case.
    client.SetHost(" Time.Example. ");
    EXPECT_EQ(client.Host(), " Time.Example. ");
}

// Each refusal leaves nothing made and nothing changed.
TEST_F(TcpClient, ConnectRefusesEmptyHostBeforeMissingPort) {
    // Host and port are both missing here, so the exception's type shows which is checked first.
    // The second attempt fills in the host alone and must then fail on the port.
    client.SetHost("");
    client.SetPort(0);
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdHostRequired& e) {
        EXPECT_EQ(e.Message(), "");
    }
    EXPECT_EQ(client.IOHandler(), nullptr);
    client.SetHost("127.0.0.1");
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdPortRequired& e) {
        EXPECT_EQ(e.Message(), "");
    }
    EXPECT_EQ(client.IOHandler(), nullptr);
    // Both refusals came before any connection was tried.
    EXPECT_EQ(server.Accepted(), 0u);
}

TEST_F(TcpClient, ConnectRefusesWhileConnectedAndKeepsTheConnection) {
    client.Connect();
    auto* handler = client.IOHandler();
    // With the host also empty, a host check made first would raise EIdHostRequired instead.
    client.SetHost("");  // the open connection is refused first
    try {
        client.Connect();
        FAIL() << "connected twice";
    } catch (const net::EIdAlreadyConnected& e) {
        EXPECT_EQ(e.Message(), "Already connected.");
    }
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.IOHandler(), handler);
    // The count still arrives over the first connection, so the refused second connect did not
    // disturb its socket.
    EXPECT_EQ(client.IOHandler()->ReadLongWord(), 0x01020304u);
    client.Disconnect();
}

TEST_F(TcpClient, HandlerIsMadeAtFirstConnectAndKeptWhileConnectsSucceed) {
    EXPECT_EQ(client.IOHandler(), nullptr);
    client.Connect();
    auto* first = client.IOHandler();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    // Disconnect closes the connection but leaves the handler in place, so a pointer to it stays
    // valid up to the next failed connect.
    EXPECT_EQ(client.IOHandler(), first);
    client.Connect();
    EXPECT_EQ(client.IOHandler(), first);
    client.Disconnect();
}

TEST_F(TcpClient, FailedConnectDestroysTheHandlerAndTheNextMakesOne) {
    client.Connect();
    client.Disconnect();
    // A handler must exist beforehand, or the null check after the failed connect would prove
    // nothing.
    ASSERT_NE(client.IOHandler(), nullptr);
    const timeserver::RefusedPort refused;
    client.SetPort(refused.Port());
    EXPECT_THROW(client.Connect(), net::EIdSocketError);
    // A pointer taken from IOHandler() earlier is dangling from here on and has to be fetched
    // again after the next successful connect.
    EXPECT_EQ(client.IOHandler(), nullptr);
    EXPECT_FALSE(client.Connected());
    client.SetPort(server.Port());
    client.Connect();
    EXPECT_NE(client.IOHandler(), nullptr);
    EXPECT_EQ(client.IOHandler()->ReadLongWord(), 0x01020304u);
    client.Disconnect();
}

TEST_F(TcpClient, HostAndPortReachTheHandlerAtOnce) {
    // This round trip only serves to create the handler, which outlives the disconnect. The new
    // host and port must then show on it without another connect.
    client.Connect();
    client.Disconnect();
    client.SetHost("LOCALHOST");
    client.SetPort(4242);
    EXPECT_EQ(client.IOHandler()->Host(), "LOCALHOST");
    EXPECT_EQ(client.IOHandler()->Port(), 4242);
}

TEST_F(TcpClient, ReadTimeoutIsHandedOnAtConnect) {
    // No handler exists yet, so the value has to wait in the client until Connect passes it on.
    client.SetReadTimeout(1234);
    client.Connect();
    EXPECT_EQ(client.IOHandler()->ReadTimeout(), 1234);
    client.Disconnect();
}

TEST_F(TcpClient, ReadsInNetworkOrderOrAsStoredAndKeepsTheRestBuffered) {
    client.Connect();
    auto* io = client.IOHandler();
    io->SetReadTimeout(5000);
    EXPECT_EQ(io->ReadLongWord(true), 0x01020304u);
    EXPECT_EQ(io->ReadBytes(2), (std::vector<std::byte>{std::byte{0xAA}, std::byte{0xBB}}));
    client.Disconnect();

    // The first connection's count has been consumed, so a new one is needed to read the same four
    // bytes the other way.
    client.Connect();
    io = client.IOHandler();
    std::uint32_t raw = io->ReadLongWord(false);
    const std::uint8_t wire[4] = {1, 2, 3, 4};
    std::uint32_t asStored = 0;
    // Copying the wire bytes gives the expected value on either byte order: 0x04030201 on a
    // little-endian machine, 0x01020304 on a big-endian one.
    std::memcpy(&asStored, wire, 4);
    EXPECT_EQ(raw, asStored);
    client.Disconnect();
}

TEST_F(TcpClient, DisconnectDropsUnreadBytes) {
    // Applies to the next connection only; the one after it gets the fixture's default script
    // again.
    server.Push(Script().SendCount(1).SendCount(2).StaySilent());
    client.Connect();
    auto* io = client.IOHandler();
    io->SetReadTimeout(5000);
    EXPECT_EQ(io->ReadLongWord(), 1u);
    client.Disconnect();
    EXPECT_EQ(io->InputBufferSize(), 0u);
    EXPECT_FALSE(client.Connected());
    client.Connect();
    // A leftover from the first connection would show up here as 2 instead of the new server
    // count.
    EXPECT_EQ(client.IOHandler()->ReadLongWord(), 0x01020304u);
    client.Disconnect();
}

TEST_F(TcpClient, PeerCloseBeforeTheFourthByteClosesAndRaisesGracefully) {
    // One byte short of a count, so the read has data in hand but can never complete.
    server.Push(Script().Send({1, 2, 3}).Close());
    client.Connect();
    client.IOHandler()->SetReadTimeout(5000);
    try {
        client.IOHandler()->ReadLongWord();
        FAIL() << "read";
    } catch (const net::EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_FALSE(client.Connected());  // closed by the read itself
    EXPECT_NO_THROW(client.Disconnect());
}

TEST_F(TcpClient, ResetAfterTheBytesIsRaisedByDisconnectAfterClosing) {
    server.Push(Script().SendCount(7).Reset());
    const std::size_t fds = timeserver::OpenFdCount();
    client.Connect();
    EXPECT_EQ(client.IOHandler()->ReadLongWord(), 7u);
    // The script has to be over before the client disconnects, otherwise the socket could be
    // closed before the reset was sent.
    ASSERT_TRUE(server.WaitFinished(1));
    std::this_thread::sleep_for(20ms);  // let the reset land
    try {
        client.Disconnect();
        FAIL() << "reset not seen";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10054);
        EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    EXPECT_FALSE(client.Connected());
    // Unlike a failed connect, a disconnect that raises keeps the handler, with its buffer
    // emptied.
    EXPECT_EQ(client.IOHandler()->InputBufferSize(), 0u);
    // The error is raised only after the descriptor is closed, so reporting it leaks nothing.
    EXPECT_EQ(timeserver::OpenFdCount(), fds);
}

// The numeric IPv6 forms reach a server on [::1], bare or in brackets.
TEST_F(TcpClient, IPv6AddressesConnect) {
    if (!timeserver::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    timeserver::ScriptedTimeServer v6{timeserver::CountThenClose(0x0A0B0C0D), timeserver::OnIPv6Loopback{}};
    client.SetPort(v6.Port());
    // Three spellings of one address, all served by the same server in turn.
    for (const char* host : {"::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
        client.SetHost(host);
        client.Connect();
        EXPECT_EQ(client.IOHandler()->ReadLongWord(), 0x0A0B0C0Du) << host;
        client.Disconnect();
    }
    // Brackets hold an IPv6 address only.
    client.SetHost("[127.0.0.1]");
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 11001);
    }
    // The loop above left a handler behind, so a host that yields no address destroys it just as a
    // refused connection does.
    EXPECT_EQ(client.IOHandler(), nullptr);
}

TEST_F(TcpClient, BoundedConnectReachesTheServerOrIsRefused) {
    client.SetConnectTimeout(2000);
    client.Connect();
    EXPECT_EQ(client.IOHandler()->ConnectTimeout(), 2000);
    EXPECT_EQ(client.IOHandler()->ReadLongWord(), 0x01020304u);
    client.Disconnect();
    const timeserver::RefusedPort refused;
    client.SetPort(refused.Port());
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdSocketError& e) {
        // A refusal keeps its own code even under a connect bound; it is not turned into the
        // timeout code 10060.
        EXPECT_EQ(e.LastError(), 10061);
    }
}

// A server whose connection attempts are dropped: the connect gives up on its bound with
// the system's own words for it, and leaves nothing open.
TEST_F(TcpClient, BlackHoledConnectEndsOnItsBound) {
    const timeserver::BlackHoledPort silent;
    ASSERT_TRUE(silent.Ready()) << "the accept queue could not be filled";
    // Counted after the silent port is set up, so the descriptors it holds are in both counts.
    const auto fds = timeserver::OpenFdCount();
    client.SetPort(silent.Port());
    client.SetConnectTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10060);
        EXPECT_EQ(e.Message(), "Socket Error # 10060\r\nConnection timed out.");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The 10 ms below the bound allow for timer rounding, while an attempt that failed at once
    // would still be caught.
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 300ms + 1500ms) << "the bound plus a margin for a busy machine";
    EXPECT_EQ(client.IOHandler(), nullptr);
    EXPECT_EQ(timeserver::OpenFdCount(), fds);
}

TEST(SocketLayer, IsHeldByEveryNetworkComponentForItsLife) {
    // Counts are compared with this starting value, so other holders of the layer do not upset the
    // test.
    const std::size_t before = net::SocketLayerUsers();
    {
        net::TIdTCPClientCustom a;
        EXPECT_EQ(net::SocketLayerUsers(), before + 1);
        {
            net::TIdTCPClientCustom b;
            EXPECT_EQ(net::SocketLayerUsers(), before + 2);
        }
        EXPECT_EQ(net::SocketLayerUsers(), before + 1);
    }
    EXPECT_EQ(net::SocketLayerUsers(), before);
}

// A wait that gets nothing: each timeout value bounds the wait, or lets it run free.
struct WaitCase {
    std::int32_t readTimeout;
    // True when the wait must end in EIdReadTimeout; false when it must last until the late count
    // arrives.
    bool bounded;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.readTimeout; }

class ReadWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ReadWait, BoundedTimeoutsFireAndTheOthersWaitForLateData) {
    // Data comes after 400 ms: a 150 ms bound fires first, an unlimited wait gets it.
    ScriptedTimeServer server(Script().Sleep(400ms).SendCount(9).Close());
    net::TIdTCPClientCustom client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.Connect();
    // Set on the handler after connecting, because Connect creates it and hands it the client's
    // own read timeout.
    client.IOHandler()->SetReadTimeout(GetParam().readTimeout);
    const auto start = std::chrono::steady_clock::now();
    if (GetParam().bounded) {
        EXPECT_THROW(client.IOHandler()->ReadLongWord(), net::EIdReadTimeout);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms + 1500ms);
        // The clock is read again after the upper check, so this only shows that the timeout did
        // not fire well before its 150 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    } else {
        EXPECT_EQ(client.IOHandler()->ReadLongWord(), 9u);
    }
    client.Disconnect();
}

// Zero means no limit rather than an immediate timeout, and so does each negative value, not just
// the default of -1.
INSTANTIATE_TEST_SUITE_P(Timeouts, ReadWait,
                         ::testing::Values(WaitCase{150, true}, WaitCase{0, false}, WaitCase{-1, false},
                                           WaitCase{-2, false}, WaitCase{-1000, false}));

}  // namespace
