#pragma once
// A scripted NTS-KE server on 127.0.0.1 for tests: TLS 1.3 (OpenSSL) with a certificate and
// key given as PEM files, and for each connection the next queued script (or the standing
// one): whether ALPN ntske/1 is agreed, and the reply's bytes, sent once the client's
// request has come in (up to its End of Message), at once or a byte at a time. It keeps the keys that each session
// exported, so that a scripted NTP server can authenticate its answers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"
#include "tests/support/ScriptQueue.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace ntstest {

using KeBytes = std::vector<std::uint8_t>;

struct KeScript {
    bool agreeAlpn = true;
    // Sent after the request; records as RFC 8915 lays them out (KeRecord below).
    KeBytes reply;
    // Close without a reply once the request is in.
    bool closeWithoutReply = false;
    // Above 0: every byte the server sends (the TLS handshake's too) goes on its own, this
    // many milliseconds apart, so that no single wait of the client runs out while the whole
    // exchange drags on. The trickle stops when the client closes or speaks.
    int trickleMs = 0;
};

// One record: the critical bit, the type and the body.
KeBytes KeRecord(bool critical, std::uint16_t type, const KeBytes& body);
KeBytes KeNumber(std::uint16_t value);
// A sound reply: NTPv4, AEAD 15, the cookies ("cookie-1", ... padded to 64 bytes) and, when
// given, the NTP server's name and port; End of Message.
KeBytes SoundKeReply(std::size_t cookies = 8, const std::string& ntpServer = "", std::uint16_t ntpPort = 0);
// The cookie SoundKeReply sends as number n (1-based).
KeBytes TestCookie(std::size_t n);

struct KeSessionKeys {
    KeBytes c2s;
    KeBytes s2c;
};

class ScriptedNtsKeServer {
public:
    ScriptedNtsKeServer(const std::string& certificatePem, const std::string& keyPem, KeScript standing);
    ~ScriptedNtsKeServer();
    ScriptedNtsKeServer(const ScriptedNtsKeServer&) = delete;
    ScriptedNtsKeServer& operator=(const ScriptedNtsKeServer&) = delete;

    std::uint16_t Port() const { return port_; }
    void Push(KeScript once);

    // Connections taken, handshakes completed, and the last session's keys and request.
    std::size_t Accepted() const;
    std::size_t Handshakes() const;
    KeSessionKeys LastKeys() const;
    KeBytes LastRequest() const;

private:
    void Serve();
    void Handle(timeserver::lo::Socket connection);

    timeserver::lo::SocketsUp sockets_;
    timeserver::lo::Wake wake_;
    std::atomic<bool> stopping_{false};
    SSL_CTX* context_ = nullptr;
    timeserver::lo::Socket listener_ = timeserver::lo::kNoSocket;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    timeserver::ScriptQueue<KeScript> scripts_;
    std::size_t accepted_ = 0;
    std::size_t handshakes_ = 0;
    KeSessionKeys lastKeys_;
    KeBytes lastRequest_;

    std::thread thread_;  // last: starts after everything above is ready
};

// A server with the test authority's "server" certificate (NtsTestServers.h) playing
// `standing`; empty, with what went wrong in `why`, when it could not be set up.
std::unique_ptr<ScriptedNtsKeServer> StartKeServer(KeScript standing, std::string& why);

}  // namespace ntstest
