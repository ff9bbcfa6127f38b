#include "tests/support/ScriptedTimeServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace timeserver {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) Fail("getsockname");
    return ntohs(sa.sin_port);
}

int BoundLoopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    const sockaddr_in any = Loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        Fail("bind");
    }
    return fd;
}

void SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a client that has gone away must not kill the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client has gone; the script goes on regardless
        sent += static_cast<std::size_t>(n);
    }
}

void ResetAndClose(int fd) {
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

}  // namespace

Script& Script::Send(std::vector<std::uint8_t> bytes) {
    steps_.push_back({Step::Kind::Send, std::move(bytes), {}});
    return *this;
}

Script& Script::SendCount(std::uint32_t count) {
    return Send({static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                 static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

Script& Script::Sleep(std::chrono::milliseconds delay) {
    steps_.push_back({Step::Kind::Sleep, {}, delay});
    return *this;
}

Script& Script::Close() {
    steps_.push_back({Step::Kind::Close, {}, {}});
    return *this;
}

Script& Script::Reset() {
    steps_.push_back({Step::Kind::Reset, {}, {}});
    return *this;
}

Script& Script::StaySilent() {
    steps_.push_back({Step::Kind::StaySilent, {}, {}});
    return *this;
}

Script CountThenClose(std::uint32_t count) { return Script().SendCount(count).Close(); }

ScriptedTimeServer::ScriptedTimeServer(Script standing) : standing_(std::move(standing)) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) Fail("pipe2");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    try {
        listener_ = BoundLoopbackSocket();
        if (::listen(listener_, 64) != 0) Fail("listen");
        port_ = BoundPort(listener_);
    } catch (...) {
        if (listener_ >= 0) ::close(listener_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

ScriptedTimeServer::~ScriptedTimeServer() {
    const char stop = 1;
    while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void ScriptedTimeServer::Push(Script once) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(once));
}

void ScriptedTimeServer::SetStanding(Script standing) {
    std::lock_guard lock(mutex_);
    standing_ = std::move(standing);
}

std::size_t ScriptedTimeServer::Accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t ScriptedTimeServer::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool ScriptedTimeServer::WaitFinished(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, bound, [&] { return finished_ >= count; });
}

Script ScriptedTimeServer::NextScript() {
    std::lock_guard lock(mutex_);
    ++accepted_;
    if (queued_.empty()) return standing_;
    Script next = std::move(queued_.front());
    queued_.pop_front();
    return next;
}

void ScriptedTimeServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;  // a client that gave up before we took it
        Play(connection, NextScript());
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        finishedChanged_.notify_all();
    }
}

bool ScriptedTimeServer::Pause(std::chrono::milliseconds delay) const {
    pollfd wake{wakeRead_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        const int n = ::poll(&wake, 1, static_cast<int>(left.count()));
        if (n > 0) return false;
    }
}

void ScriptedTimeServer::Play(int connection, const Script& script) {
    using Kind = Script::Step::Kind;
    for (const Script::Step& step : script.Steps()) {
        switch (step.kind) {
            case Kind::Send:
                SendAll(connection, step.bytes);
                break;
            case Kind::Sleep:
                if (!Pause(step.delay)) {
                    ::close(connection);
                    return;
                }
                break;
            case Kind::Close:
                ::close(connection);
                return;
            case Kind::Reset:
                ResetAndClose(connection);
                return;
            case Kind::StaySilent:
                HoldUntilClientCloses(connection);
                ::close(connection);
                return;
        }
    }
    ::close(connection);
}

void ScriptedTimeServer::HoldUntilClientCloses(int connection) {
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        std::uint8_t chunk[256];
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // closed or reset by the client
        std::lock_guard lock(mutex_);
        bytesReceived_ += static_cast<std::size_t>(n);
    }
}

std::size_t ScriptedTimeServer::BytesReceived() const {
    std::lock_guard lock(mutex_);
    return bytesReceived_;
}

std::uint16_t RefusedPort() {
    const int fd = BoundLoopbackSocket();
    const std::uint16_t port = BoundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace timeserver
