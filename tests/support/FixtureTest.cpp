#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"

using namespace std::chrono_literals;
using timeserver::Script;
using timeserver::ScriptedTimeServer;
namespace lo = timeserver::lo;

namespace {

// A raw client: connect to the loopback port; kNoSocket with error set when that fails.
lo::Socket ConnectTo(std::uint16_t port, int& error) { return lo::ConnectLoopback(port, error); }

lo::Socket ConnectTo(std::uint16_t port) {
    int error = 0;
    return lo::ConnectLoopback(port, error);
}

// Everything the server sends until it closes; reset tells whether it ended in a reset.
std::vector<std::uint8_t> ReadToEnd(lo::Socket s, bool& reset) {
    std::vector<std::uint8_t> all;
    reset = false;
    for (;;) {
        std::uint8_t chunk[64];
        const long n = lo::Receive(s, chunk, sizeof chunk);
        if (n < 0) {
            reset = lo::IsReset(lo::LastError());
            return all;
        }
        if (n == 0) return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

// The fixture's own socket calls need the layer up, as a client component holds it.
class FixtureSockets : public ::testing::Environment {
public:
    void SetUp() override { up_ = std::make_unique<lo::SocketsUp>(); }
    void TearDown() override { up_.reset(); }

private:
    std::unique_ptr<lo::SocketsUp> up_;
};
const auto* const kSockets = ::testing::AddGlobalTestEnvironment(new FixtureSockets);

TEST(ScriptedTimeServer, PlaysQueuedScriptsInOrderThenTheStandingOne) {
    ScriptedTimeServer server(timeserver::CountThenClose(0x01020304));
    server.Push(Script().Send({9}).Sleep(20ms).Send({8, 7}).Close());
    for (const auto& expected : {std::vector<std::uint8_t>{9, 8, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}}) {
        const lo::Socket s = ConnectTo(server.Port());
        ASSERT_NE(s, lo::kNoSocket);
        bool reset = false;
        EXPECT_EQ(ReadToEnd(s, reset), expected);
        EXPECT_FALSE(reset);
        lo::Close(s);
    }
    EXPECT_TRUE(server.WaitFinished(3));
    EXPECT_EQ(server.Accepted(), 3u);
}

TEST(ScriptedTimeServer, ResetsWhenTold) {
    ScriptedTimeServer server(Script().Reset());
    const lo::Socket s = ConnectTo(server.Port());
    ASSERT_NE(s, lo::kNoSocket);
    ASSERT_TRUE(server.WaitFinished(1));
    bool reset = false;
    ReadToEnd(s, reset);
    EXPECT_TRUE(reset);
    lo::Close(s);
}

TEST(ScriptedTimeServer, SilentConnectionEndsWhenTheClientCloses) {
    ScriptedTimeServer server(Script().StaySilent());
    const lo::Socket s = ConnectTo(server.Port());
    ASSERT_NE(s, lo::kNoSocket);
    EXPECT_FALSE(server.WaitFinished(1, 100ms));
    lo::SendAll(s, {'a', 'b', 'c'});  // talking does not end the silence
    EXPECT_FALSE(server.WaitFinished(1, 100ms));
    lo::Close(s);
    EXPECT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(server.BytesReceived(), 3u);
}

TEST(ScriptedTimeServer, StopsPromptlyWhileHoldingOrSleepingAndLeavesNoDescriptor) {
    const std::size_t before = timeserver::OpenFdCount();
    for (const Script& script : {Script().StaySilent(), Script().Sleep(std::chrono::hours(1))}) {
        const auto start = std::chrono::steady_clock::now();
        lo::Socket s = lo::kNoSocket;
        {
            ScriptedTimeServer server(script);
            s = ConnectTo(server.Port());
            ASSERT_NE(s, lo::kNoSocket);
            while (server.Accepted() == 0) std::this_thread::sleep_for(1ms);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        lo::Close(s);
    }
    EXPECT_EQ(timeserver::OpenFdCount(), before);
}

TEST(RefusedPort, RefusesAConnect) {
    const timeserver::RefusedPort refused;
    const std::uint16_t port = refused.Port();
    EXPECT_NE(port, 0);
    int error = 0;
    EXPECT_EQ(ConnectTo(port, error), lo::kNoSocket);
    EXPECT_TRUE(lo::IsRefused(error)) << error;
}

TEST(RefusedPort, NoOtherSocketCanTakeThePortWhileHeld) {
    // Neither a test server nor a client's own source port: a client bound to the port
    // would connect to itself and read nothing.
    std::uint16_t port = 0;
    {
        const timeserver::RefusedPort refused;
        port = refused.Port();
        int error = 0;
        EXPECT_EQ(lo::BindLoopbackTo(port, error), lo::kNoSocket);
        EXPECT_NE(error, 0);
    }
    int error = 0;
    const lo::Socket s = lo::BindLoopbackTo(port, error);
    EXPECT_NE(s, lo::kNoSocket) << "released, the port is free again: " << error;
    if (s != lo::kNoSocket) lo::Close(s);
}

TEST(OpenFdCount, SeesADescriptorComeAndGo) {
    // A socket: a descriptor on POSIX, a handle on Windows.
    std::uint16_t port = 0;
    lo::Socket warm = lo::BoundLoopback(port);  // the system's own first-use handles
    lo::Close(warm);
    const std::size_t before = timeserver::OpenFdCount();
    const lo::Socket s = lo::BoundLoopback(port);
    EXPECT_EQ(timeserver::OpenFdCount(), before + 1);
    lo::Close(s);
    EXPECT_EQ(timeserver::OpenFdCount(), before);
}

TEST(OpenFdCount, SeesTheLastOfABurstAboveTheFreedOnes) {
    // A leak after many short-lived sockets sits at a high number with free ones below it.
    std::vector<lo::Socket> burst;
    const std::size_t before = timeserver::OpenFdCount();
    for (int i = 0; i < 300; ++i) {
        std::uint16_t port = 0;
        burst.push_back(lo::BoundLoopback(port));
    }
    EXPECT_EQ(timeserver::OpenFdCount(), before + burst.size());
    const lo::Socket kept = burst.back();
    burst.pop_back();
    for (const lo::Socket s : burst) lo::Close(s);
    EXPECT_EQ(timeserver::OpenFdCount(), before + 1);
    lo::Close(kept);
    EXPECT_EQ(timeserver::OpenFdCount(), before);
}

}  // namespace
