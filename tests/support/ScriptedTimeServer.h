#pragma once
// A scripted RFC 868 server on 127.0.0.1 for tests and benchmarks. It listens on a free
// port, serves one connection at a time on its own thread, and plays a script on each:
// send bytes, sleep, send more, close, reset, or stay silent.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"
#include "tests/support/ScriptQueue.h"

namespace timeserver {

// What the server does with one connection, step by step. When the steps run out the
// server closes the connection gracefully.
class Script {
public:
    struct Step {
        enum class Kind { Send, Sleep, Close, Reset, StaySilent };
        Kind kind;
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds delay{0};
    };

    Script& Send(std::vector<std::uint8_t> bytes);
    // The count as the protocol puts it on the wire: four bytes, most significant first.
    Script& SendCount(std::uint32_t count);
    Script& Sleep(std::chrono::milliseconds delay);
    // Graceful close (FIN); later steps are not played.
    Script& Close();
    // Abortive close (RST, by SO_LINGER 0); later steps are not played.
    Script& Reset();
    // Sends nothing and holds the connection until the client closes it or the server
    // stops, counting whatever the client sends; later steps are not played.
    Script& StaySilent();

    const std::vector<Step>& Steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// The usual answer: the count, then a graceful close.
Script CountThenClose(std::uint32_t count);

// Chooses the server that listens on the IPv6 loopback address [::1].
struct OnIPv6Loopback {};

class ScriptedTimeServer {
public:
    // standing plays on every connection that has no script queued for it.
    explicit ScriptedTimeServer(Script standing = Script().Close());
    // The same on another loopback address (127.x.y.z, host byte order) and a given port,
    // so that several servers can share one port: hosts that differ only in address.
    ScriptedTimeServer(Script standing, std::uint32_t address, std::uint16_t port);
    // The same on [::1] and a port the system picks; raises std::system_error where the
    // system has no IPv6 loopback (HasIPv6Loopback tells beforehand).
    ScriptedTimeServer(Script standing, OnIPv6Loopback);
    ~ScriptedTimeServer();
    ScriptedTimeServer(const ScriptedTimeServer&) = delete;
    ScriptedTimeServer& operator=(const ScriptedTimeServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // Queues a script for one coming connection; queued scripts are played in order.
    void Push(Script once);
    void SetStanding(Script standing);

    // Connections accepted, and connections whose script has ended and whose socket is
    // closed on the server's side.
    std::size_t Accepted() const;
    std::size_t Finished() const;
    // Bytes that clients sent while the server held a connection silent.
    std::size_t BytesReceived() const;
    // Waits until at least count connections have finished; false if the bound ran out.
    bool WaitFinished(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    void Start();
    void Serve();
    void Play(lo::Socket connection, const Script& script);
    // Sleeps up to delay; false when the server is stopping.
    bool Pause(std::chrono::milliseconds delay) const;
    void HoldUntilClientCloses(lo::Socket connection);

    lo::SocketsUp sockets_;  // first: the rest needs the socket layer
    lo::Wake wake_;
    // Set before the wake: waits are bounded and look at it too, since wine's select()
    // has been seen to miss the wake now and then.
    std::atomic<bool> stopping_{false};
    lo::Socket listener_ = lo::kNoSocket;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable finishedChanged_;
    ScriptQueue<Script> scripts_;
    std::size_t accepted_ = 0;
    std::size_t finished_ = 0;
    std::size_t bytesReceived_ = 0;

    std::thread thread_;  // last: starts after everything above is ready
};

// Whether a TCP server can listen on [::1] here.
bool HasIPv6Loopback();

// A loopback port that refuses every connect for as long as this lives: a socket is bound
// to it and never listens. The port is held rather than released because a released port
// is free for the system to hand out again, to a test server or as a client's own source
// port, and a connect from a port to itself succeeds (TCP simultaneous open) and then
// reads nothing.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    lo::SocketsUp sockets_;
    std::uint16_t port_ = 0;
    lo::Socket socket_;
};

// A loopback port whose connection attempts go unanswered, as with a host behind a
// firewall that drops them: a listener that never accepts, whose accept queue is full.
// The system then drops every new SYN (also with SYN cookies, which help only a full SYN
// queue), so a connect waits for its own bound.
class BlackHoledPort {
public:
    BlackHoledPort();
    ~BlackHoledPort();
    BlackHoledPort(const BlackHoledPort&) = delete;
    BlackHoledPort& operator=(const BlackHoledPort&) = delete;

    std::uint16_t Port() const { return port_; }
    // False when the queue could not be filled (a system that answers all the same).
    bool Ready() const { return ready_; }

private:
    lo::SocketsUp sockets_;
    std::uint16_t port_ = 0;
    lo::Socket listener_;
    std::vector<lo::Socket> queued_;  // connections made and never accepted
    bool ready_ = false;
};

}  // namespace timeserver
