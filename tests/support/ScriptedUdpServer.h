#pragma once
// A scripted UDP server on a loopback address for tests and benchmarks: an NTP server that
// answers each request as told (a sound answer with a known offset, a kiss-o'-death, a
// broken or forged answer, silence), or a Time Protocol server that sends given bytes.
// It serves on its own thread; each request takes the next queued script, or the standing
// one when none is queued.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"
#include "tests/support/LoopbackUdp.h"
#include "tests/support/ScriptQueue.h"

namespace timeserver {

// One datagram sent back for a request.
struct UdpReply {
    // Raw bytes as given, or an NTP answer built from the fields below.
    bool raw = false;
    std::vector<std::uint8_t> bytes;

    std::uint8_t leap = 0;
    std::uint8_t version = 4;
    std::uint8_t mode = 4;
    std::uint8_t stratum = 2;
    std::int8_t poll = 6;
    std::int8_t precision = -20;
    std::uint32_t referenceId = 0x7F000001;  // 127.0.0.1
    std::uint32_t rootDelay = 0;
    std::uint32_t rootDispersion = 0;
    // Receive and transmit times: with fixedTimes the two given timestamps, else the
    // server's real-time clock plus offsetNs, read on receipt and just before the send.
    bool fixedTimes = false;
    std::uint64_t receive = 0;
    std::uint64_t transmit = 0;
    std::int64_t offsetNs = 0;
    bool zeroTransmit = false;
    // The reference time: 16 s before the receive time, unless given here (0 is sent as 0).
    std::optional<std::uint64_t> reference;
    // The origin: the request's transmit timestamp, or that plus one (a stale answer).
    bool wrongOrigin = false;
    // Bytes after the 48-byte header (extension fields, a MAC); a length of 47 cuts it.
    std::size_t extraBytes = 0;
    std::size_t cutTo = 0;  // above 0: send only the first cutTo bytes
    // Sent from a socket of another port on the same address.
    bool fromOtherPort = false;
    std::chrono::milliseconds delay{0};
    // Last of all, just before the send: changes the NTP answer built above, given the
    // request (adds extension fields and an authenticator, for NTS). Not for raw replies.
    std::function<void(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& answer)> finish;
};

// The datagrams for one request, in order; none at all is silence.
using UdpScript = std::vector<UdpReply>;

// A sound NTP answer with the true time plus an offset.
UdpReply NtpAnswer(std::int64_t offsetNs = 0);
// A kiss-o'-death with its four-letter code.
UdpReply KissOfDeath(const char code[4]);
// Raw bytes, as a Time Protocol server sends its count.
UdpReply RawReply(std::vector<std::uint8_t> bytes);
// The count in four bytes, most significant first.
UdpReply CountReply(std::uint32_t count);

// The server's real time as an NTP timestamp, with an offset.
std::uint64_t NtpNow(std::int64_t offsetNs = 0);
// ns since 1970 as an NTP timestamp (era dropped).
std::uint64_t NtpFromUnixNs(std::int64_t unixNs);

class ScriptedUdpServer {
public:
    // address: a loopback address; port 0 lets the system pick one.
    explicit ScriptedUdpServer(UdpScript standing, const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~ScriptedUdpServer();
    ScriptedUdpServer(const ScriptedUdpServer&) = delete;
    ScriptedUdpServer& operator=(const ScriptedUdpServer&) = delete;

    std::uint16_t Port() const { return port_; }

    void Push(UdpScript once);
    void SetStanding(UdpScript standing);

    // Requests received, and the last one's bytes.
    std::size_t Requests() const;
    std::vector<std::uint8_t> LastRequest() const;
    // When each request came in, on the steady clock, in order.
    std::vector<std::chrono::steady_clock::time_point> Arrivals() const;
    // The time from each request received to the next one, in seconds.
    std::vector<double> GapsSeconds() const;
    // Waits until at least count requests have been answered; false if the bound ran out.
    bool WaitAnswered(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    void Serve();
    void Answer(const std::vector<std::uint8_t>& request, std::uint64_t receivedAt, const lo::UdpPeer& peer,
                const UdpScript& script);
    bool Pause(std::chrono::milliseconds delay) const;

    lo::SocketsUp sockets_;
    lo::Wake wake_;
    std::atomic<bool> stopping_{false};
    lo::Socket socket_ = lo::kNoSocket;
    lo::Socket otherSocket_ = lo::kNoSocket;  // for answers from another port
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable answeredChanged_;
    ScriptQueue<UdpScript> scripts_;
    std::size_t requests_ = 0;
    std::size_t answered_ = 0;
    std::vector<std::uint8_t> lastRequest_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;

    std::thread thread_;  // last: starts after everything above is ready
};

}  // namespace timeserver
