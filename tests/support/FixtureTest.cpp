#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"

using namespace std::chrono_literals;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

namespace {

// A raw client: connect to the loopback port; -1 with errno set when that fails.
int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes; errno is left set after a reset.
std::vector<std::uint8_t> ReadToEnd(int fd, bool& reset) {
    std::vector<std::uint8_t> all;
    reset = false;
    for (;;) {
        std::uint8_t chunk[64];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0) {
            reset = errno == ECONNRESET;
            return all;
        }
        if (n == 0) return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

TEST(ScriptedTimeServer, PlaysQueuedScriptsInOrderThenTheStandingOne) {
    ScriptedTimeServer server(timeserver::CountThenClose(0x01020304));
    server.Push(Script().Send({9}).Sleep(20ms).Send({8, 7}).Close());
    for (const auto& expected : {std::vector<std::uint8_t>{9, 8, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}}) {
        const int fd = ConnectTo(server.Port());
        ASSERT_GE(fd, 0);
        bool reset = false;
        EXPECT_EQ(ReadToEnd(fd, reset), expected);
        EXPECT_FALSE(reset);
        ::close(fd);
    }
    EXPECT_TRUE(server.WaitFinished(3));
    EXPECT_EQ(server.Accepted(), 3u);
}

TEST(ScriptedTimeServer, ResetsWhenTold) {
    ScriptedTimeServer server(Script().Reset());
    const int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.WaitFinished(1));
    bool reset = false;
    ReadToEnd(fd, reset);
    EXPECT_TRUE(reset);
    ::close(fd);
}

TEST(ScriptedTimeServer, SilentConnectionEndsWhenTheClientCloses) {
    ScriptedTimeServer server(Script().StaySilent());
    const int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(server.WaitFinished(1, 100ms));
    ASSERT_EQ(::send(fd, "abc", 3, MSG_NOSIGNAL), 3);  // talking does not end the silence
    EXPECT_FALSE(server.WaitFinished(1, 100ms));
    ::close(fd);
    EXPECT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(server.BytesReceived(), 3u);
}

TEST(ScriptedTimeServer, StopsPromptlyWhileHoldingOrSleepingAndLeavesNoDescriptor) {
    const std::size_t before = timeserver::OpenFdCount();
    for (const Script& script : {Script().StaySilent(), Script().Sleep(std::chrono::hours(1))}) {
        const auto start = std::chrono::steady_clock::now();
        int fd = -1;
        {
            ScriptedTimeServer server(script);
            fd = ConnectTo(server.Port());
            ASSERT_GE(fd, 0);
            while (server.Accepted() == 0) std::this_thread::sleep_for(1ms);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        ::close(fd);
    }
    EXPECT_EQ(timeserver::OpenFdCount(), before);
}

TEST(RefusedPort, RefusesAConnect) {
    const std::uint16_t port = timeserver::RefusedPort();
    EXPECT_NE(port, 0);
    EXPECT_EQ(ConnectTo(port), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

TEST(OpenFdCount, SeesADescriptorComeAndGo) {
    const std::size_t before = timeserver::OpenFdCount();
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(timeserver::OpenFdCount(), before + 1);
    ::close(fd);
    EXPECT_EQ(timeserver::OpenFdCount(), before);
}

}  // namespace
