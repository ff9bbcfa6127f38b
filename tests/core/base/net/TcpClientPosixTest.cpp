// TCP client cases that need POSIX process controls: a descriptor limit and signals.
#include <gtest/gtest.h>

#include <chrono>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <thread>

#include "core/base/net/IdException.h"
#include "core/base/net/IdTCPClient.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/core/base/net/TcpClientFixture.h"

using namespace std::chrono_literals;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

namespace {

using TcpClientPosix = TcpClientFixture;

TEST_F(TcpClientPosix, SocketThatCannotBeMadeIsASocketError) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own for its checks; without any it
    // reports false errors.
    GTEST_SKIP() << "needs a process that can run out of descriptors safely";
#endif
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;  // no new descriptor at all
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::int32_t code = 0;
    std::string message;
    try {
        client.Connect();
    } catch (const net::EIdSocketError& e) {
        code = e.LastError();
        message = e.Message();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(code, 10024);
    EXPECT_EQ(message, "Socket Error # 10024\r\nToo many open files.");
    EXPECT_EQ(client.IOHandler(), nullptr);
}

void IgnoreSignal(int) {}

// A signal that lands during a wait neither ends the read nor shortens its bound.
TEST(TcpClientSignals, WaitGoesOnAfterAnInterruption) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: poll() returns EINTR
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    ScriptedTimeServer server(Script().Sleep(300ms).SendCount(5).Close());
    net::TIdTCPClientCustom client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.Connect();
    client.IOHandler()->SetReadTimeout(2000);
    const pthread_t reader = ::pthread_self();
    std::thread interrupter([reader] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(60ms);
            ::pthread_kill(reader, SIGUSR1);
        }
    });
    std::uint32_t count = 0;
    EXPECT_NO_THROW(count = client.IOHandler()->ReadLongWord());
    interrupter.join();
    EXPECT_EQ(count, 5u);
    client.Disconnect();
    ::sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace
