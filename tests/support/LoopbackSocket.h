#pragma once
// The few socket calls that the scripted server and its tests need, on 127.0.0.1 only,
// with one implementation per system (loopback_socket_posix.cpp, _windows.cpp).
// Failures that a fixture cannot live with raise std::system_error.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace timeserver::lo {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Keeps the system's socket layer up while it lives (Windows needs WSAStartup first).
class SocketsUp {
public:
    SocketsUp();
    ~SocketsUp();
    SocketsUp(const SocketsUp&) = delete;
    SocketsUp& operator=(const SocketsUp&) = delete;
};

constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, host byte order

// A TCP socket bound to 127.0.0.1 on a port the system picks; port receives it.
Socket BoundLoopback(std::uint16_t& port);
// The same on another loopback address (127.x.y.z, host byte order) and on port, or on a
// port the system picks when port is 0; port receives the one bound.
Socket BoundLoopbackAt(std::uint32_t address, std::uint16_t& port);
// A TCP socket bound to [::1] on a port the system picks; kNoSocket when this system has
// no IPv6 loopback (error then holds the system's code).
Socket TryBoundLoopbackV6(std::uint16_t& port, int& error);
void Listen(Socket listener);
// Listens with the given accept queue; 0 lets one connection wait there.
void ListenWithBacklog(Socket listener, int backlog);
// kNoSocket when the client gave up before it was taken.
Socket Accept(Socket listener);
// Stops quietly when the client has gone; the script goes on regardless.
void SendAll(Socket connection, const std::vector<std::uint8_t>& bytes);
// Bytes received (above 0), 0 when the peer closed, below 0 on an error.
long Receive(Socket connection, std::uint8_t* data, std::size_t size);
void Close(Socket s);
// Abortive close: the peer gets a reset (SO_LINGER 0).
void ResetAndClose(Socket s);

// Wakes the server's thread out of WaitReadable: a pipe on POSIX, a connected loopback
// pair on Windows, whose select() takes sockets only.
class Wake {
public:
    Wake();
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;
    void Signal();
    Socket ReadEnd() const { return read_; }

private:
    Socket read_ = kNoSocket;
    Socket write_ = kNoSocket;
};

// Waits until a or b (kNoSocket for none) has something to read, for at most timeoutMs
// (below 0: no limit). Returns 1 for a, 2 for b, 3 for both, 0 when the bound ran out,
// below 0 on an error.
int WaitReadable(Socket a, Socket b, int timeoutMs);

// A TCP socket bound to 127.0.0.1:port, for the fixture's own tests. kNoSocket when the
// port is taken; error then holds the system's code.
Socket BindLoopbackTo(std::uint16_t port, int& error);

// A raw client for the fixture's own tests. kNoSocket on failure, error then holds the
// system's code for it.
Socket ConnectLoopback(std::uint16_t port, int& error);
// A non-blocking connect to 127.0.0.1:port that may still be under way; kNoSocket when
// it failed at once.
Socket StartConnect(std::uint16_t port);
// Whether a connect begun by StartConnect has been made within timeoutMs.
bool WaitConnected(Socket s, int timeoutMs);

// The system's code of the last failed call on this thread, and what it means.
int LastError();
bool IsRefused(int error);
bool IsReset(int error);

}  // namespace timeserver::lo
