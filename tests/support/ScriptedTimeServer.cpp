#include "tests/support/ScriptedTimeServer.h"

#include <system_error>
#include <utility>

namespace timeserver {
namespace {

// The longest single wait of the server's thread; a stop is seen within it at the latest.
constexpr int kWaitSliceMs = 100;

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

ScriptedTimeServer::ScriptedTimeServer(Script standing)
    : ScriptedTimeServer(std::move(standing), lo::kLoopbackAddress, 0) {}

ScriptedTimeServer::ScriptedTimeServer(Script standing, std::uint32_t address, std::uint16_t port)
    : scripts_(std::move(standing)) {
    port_ = port;
    listener_ = lo::BoundLoopbackAt(address, port_);
    Start();
}

ScriptedTimeServer::ScriptedTimeServer(Script standing, OnIPv6Loopback) : scripts_(std::move(standing)) {
    int error = 0;
    listener_ = lo::TryBoundLoopbackV6(port_, error);
    if (listener_ == lo::kNoSocket) throw std::system_error(error, std::system_category(), "bind [::1]");
    Start();
}

// Brings the socket layer up for itself, since it may be called before any server exists. The
// probe is bound but never listens, and is closed at once.
bool HasIPv6Loopback() {
    lo::SocketsUp up;
    std::uint16_t port = 0;
    int error = 0;
    const lo::Socket probe = lo::TryBoundLoopbackV6(port, error);
    if (probe == lo::kNoSocket) return false;
    lo::Close(probe);
    return true;
}

// Listening comes before the thread, so a client can connect as soon as the constructor returns.
// If it fails, the destructor will not run, so the listener is closed here.
void ScriptedTimeServer::Start() {
    try {
        lo::Listen(listener_);
    } catch (...) {
        lo::Close(listener_);
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

// The thread uses the listener and the wake, so it is joined before the listener is closed.
ScriptedTimeServer::~ScriptedTimeServer() {
    stopping_ = true;
    wake_.Signal();
    thread_.join();
    lo::Close(listener_);
}

void ScriptedTimeServer::Push(Script once) { scripts_.Push(std::move(once)); }

void ScriptedTimeServer::SetStanding(Script standing) { scripts_.SetStanding(std::move(standing)); }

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
    // The condition is tested under the lock before waiting, so a count reached earlier returns
    // true at once.
    return finishedChanged_.wait_for(lock, bound, [&] { return finished_ >= count; });
}

void ScriptedTimeServer::Serve() {
    for (;;) {
        const int ready = lo::WaitReadable(listener_, wake_.ReadEnd(), kWaitSliceMs);
        if (ready < 0 || (ready & 2) || stopping_) return;
        if ((ready & 1) == 0) continue;
        const lo::Socket connection = lo::Accept(listener_);
        if (connection == lo::kNoSocket) continue;  // a client that gave up before we took it
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
        }
        Play(connection, scripts_.Next());
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        finishedChanged_.notify_all();
    }
}

// Waits in slices so that a stop is noticed even if the wake is missed: a delay of 250 ms is
// waited as about 100, 100 and 50.
bool ScriptedTimeServer::Pause(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        // Rounded up, so that a pause never ends early, not even by a fraction of a millisecond.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        const int slice = left.count() < kWaitSliceMs ? static_cast<int>(left.count()) : kWaitSliceMs;
        if (lo::WaitReadable(wake_.ReadEnd(), lo::kNoSocket, slice) > 0 || stopping_) return false;
    }
}

void ScriptedTimeServer::Play(lo::Socket connection, const Script& script) {
    using Kind = Script::Step::Kind;
    for (const Script::Step& step : script.Steps()) {
        switch (step.kind) {
            case Kind::Send:
                lo::SendAll(connection, step.bytes);
                break;
            case Kind::Sleep:
                // A stop during a pause drops the remaining steps but still closes the socket.
                if (!Pause(step.delay)) {
                    lo::Close(connection);
                    return;
                }
                break;
            case Kind::Close:
                lo::Close(connection);
                return;
            case Kind::Reset:
                lo::ResetAndClose(connection);
                return;
            case Kind::StaySilent:
                HoldUntilClientCloses(connection);
                lo::Close(connection);
                return;
        }
    }
    lo::Close(connection);
}

// Reads and counts what the client sends, so that its close can be seen as a read of 0 bytes. The
// caller closes the socket.
void ScriptedTimeServer::HoldUntilClientCloses(lo::Socket connection) {
    for (;;) {
        const int ready = lo::WaitReadable(connection, wake_.ReadEnd(), kWaitSliceMs);
        if (ready < 0 || (ready & 2) || stopping_) return;
        if ((ready & 1) == 0) continue;
        std::uint8_t chunk[256];
        const long n = lo::Receive(connection, chunk, sizeof chunk);
        if (n <= 0) return;  // closed or reset by the client
        std::lock_guard lock(mutex_);
        bytesReceived_ += static_cast<std::size_t>(n);
    }
}

std::size_t ScriptedTimeServer::BytesReceived() const {
    std::lock_guard lock(mutex_);
    return bytesReceived_;
}

// port_ is declared before socket_, so its initial 0 is in place before binding fills in the real
// port. Swapping the two members would wipe the port out. BlackHoledPort relies on the same order.
RefusedPort::RefusedPort() : socket_(lo::BoundLoopback(port_)) {}

RefusedPort::~RefusedPort() { lo::Close(socket_); }

BlackHoledPort::BlackHoledPort() : listener_(lo::BoundLoopback(port_)) {
    // A backlog of 0 asks for the shortest queue, so few connections are needed to fill it.
    lo::ListenWithBacklog(listener_, 0);
    // Fill the queue until one attempt goes unanswered; that one is given up at once.
    constexpr int kMostAttempts = 32;
    // Loopback normally answers far faster than this, so silence for 300 ms is taken as a full
    // queue.
    constexpr int kAnswerWithinMs = 300;
    for (int i = 0; i < kMostAttempts && !ready_; ++i) {
        const lo::Socket s = lo::StartConnect(port_);
        // With no socket to try, ready_ stays false and Ready tells the test so.
        if (s == lo::kNoSocket) break;
        if (lo::WaitConnected(s, kAnswerWithinMs)) {
            // Kept open so that the connection goes on holding its place in the queue.
            queued_.push_back(s);
        } else {
            lo::Close(s);
            ready_ = true;
        }
    }
}

BlackHoledPort::~BlackHoledPort() {
    for (lo::Socket s : queued_) lo::Close(s);
    lo::Close(listener_);
}

}  // namespace timeserver
