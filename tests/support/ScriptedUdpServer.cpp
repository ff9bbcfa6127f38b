#include "tests/support/ScriptedUdpServer.h"

#include <cstring>
#include <utility>

#include "tests/support/LoopbackUdp.h"

namespace timeserver {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;

// Most significant byte first: the shift runs through 24, 16, 8 and 0. The caller makes sure that
// four bytes exist from the given position.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void Put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
    Put32(out, at, static_cast<std::uint32_t>(value >> 32));
    Put32(out, at + 4, static_cast<std::uint32_t>(value));
}

std::uint64_t Get64(const std::vector<std::uint8_t>& in, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | in[at + i];
    return value;
}

// Nanoseconds as signed 32.32 fixed-point seconds.
std::int64_t NsToFixed(std::int64_t ns) {
    std::int64_t seconds = ns / kNsPerSecond;
    std::int64_t rest = ns % kNsPerSecond;
    // Division rounds towards zero, but the fraction must not be negative. For -250 ms, seconds 0
    // and rest -250,000,000 become -1 and 750,000,000; the fraction is then 0xC0000000, and the
    // sum stands for -0.25 s.
    if (rest < 0) {
        rest += kNsPerSecond;
        --seconds;
    }
    // The rest is below 2^30, so shifting it by 32 stays within 64 bits.
    const auto fraction = static_cast<std::int64_t>((static_cast<std::uint64_t>(rest) << 32) / kNsPerSecond);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) << 32) + fraction;
}

std::vector<std::uint8_t> BuildNtp(const UdpReply& r, const std::vector<std::uint8_t>& request,
                                   std::uint64_t receivedAt) {
    std::vector<std::uint8_t> out(48 + r.extraBytes, 0);
    // Leap takes the top two bits, version the next three and mode the last three: leap 0, version
    // 4 and mode 4 give 0x24.
    out[0] = static_cast<std::uint8_t>(((r.leap & 3) << 6) | ((r.version & 7) << 3) | (r.mode & 7));
    out[1] = r.stratum;
    out[2] = static_cast<std::uint8_t>(r.poll);
    out[3] = static_cast<std::uint8_t>(r.precision);
    Put32(out, 4, r.rootDelay);
    Put32(out, 8, r.rootDispersion);
    Put32(out, 12, r.referenceId);
    // The client's transmit time, at byte 40 of its request, comes back as the origin time, by
    // which it matches answer to request. A request too short to hold one gives 0.
    const std::uint64_t origin = request.size() >= 48 ? Get64(request, 40) : 0;
    // A wrong origin is off by the smallest unit, so a client passes it unless it compares all 64
    // bits.
    Put64(out, 24, r.wrongOrigin ? origin + 1 : origin);
    const std::uint64_t receive = r.fixedTimes ? r.receive : receivedAt;
    // A zero transmit time wins over fixed times. The clock value read here is replaced in Answer
    // just before sending.
    const std::uint64_t transmit = r.zeroTransmit ? 0 : r.fixedTimes ? r.transmit : NtpNow(r.offsetNs);
    Put64(out, 16, r.reference ? *r.reference : receive - (std::uint64_t{16} << 32));  // a while before
    Put64(out, 32, receive);
    Put64(out, 40, transmit);
    // Extra bytes hold their own position, cut to 8 bits: byte 48 holds 48.
    for (std::size_t i = 48; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
    // A cutTo of 0 means no cut, and a value beyond the packet's size does not lengthen it.
    if (r.cutTo > 0 && r.cutTo < out.size()) out.resize(r.cutTo);
    return out;
}

}  // namespace

std::uint64_t NtpNow(std::int64_t offsetNs) {
    using namespace std::chrono;
    return NtpFromUnixNs(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() + offsetNs);
}

std::uint64_t NtpFromUnixNs(std::int64_t unixNs) {
    std::int64_t seconds = unixNs / kNsPerSecond;
    std::int64_t ns = unixNs % kNsPerSecond;
    // Times before 1970 are rounded down as in NsToFixed, so that the fraction stays positive.
    if (ns < 0) {
        ns += kNsPerSecond;
        --seconds;
    }
    const std::uint64_t fraction = (static_cast<std::uint64_t>(ns) << 32) / kNsPerSecond;
    // Half a second after the start of 1970 gives 0x83AA7E80 in the upper half and 0x80000000 in
    // the lower. Seconds beyond 32 bits fall off the top, as when the NTP era wraps in 2036.
    return (static_cast<std::uint64_t>(seconds + kNtpToUnixSeconds) << 32) + fraction;
}

UdpReply NtpAnswer(std::int64_t offsetNs) {
    UdpReply r;
    r.offsetNs = offsetNs;
    return r;
}

UdpReply KissOfDeath(const char code[4]) {
    UdpReply r;
    r.leap = 3;
    r.stratum = 0;
    // Reads exactly four characters and needs no terminator. RATE becomes 0x52415445; the step
    // through an unsigned byte keeps a character above 0x7F from spreading its sign over the
    // others.
    r.referenceId = (std::uint32_t{static_cast<std::uint8_t>(code[0])} << 24) |
                    (std::uint32_t{static_cast<std::uint8_t>(code[1])} << 16) |
                    (std::uint32_t{static_cast<std::uint8_t>(code[2])} << 8) | static_cast<std::uint8_t>(code[3]);
    return r;
}

// Raw replies go out as they are: Answer neither builds a header nor calls finish for them.
UdpReply RawReply(std::vector<std::uint8_t> bytes) {
    UdpReply r;
    r.raw = true;
    r.bytes = std::move(bytes);
    return r;
}

UdpReply CountReply(std::uint32_t count) {
    return RawReply({static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                     static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

ScriptedUdpServer::ScriptedUdpServer(UdpScript standing, const std::string& address, std::uint16_t port)
    : scripts_(std::move(standing)) {
    port_ = port;
    socket_ = lo::BoundUdp(address, port_);
    std::uint16_t otherPort = 0;
    try {
        otherSocket_ = lo::BoundUdp(address, otherPort);
    } catch (...) {
        lo::Close(socket_);
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

// The thread sends through both sockets, so they are closed after it has ended.
ScriptedUdpServer::~ScriptedUdpServer() {
    stopping_ = true;
    wake_.Signal();
    thread_.join();
    lo::Close(socket_);
    lo::Close(otherSocket_);
}

void ScriptedUdpServer::Push(UdpScript once) { scripts_.Push(std::move(once)); }

void ScriptedUdpServer::SetStanding(UdpScript standing) { scripts_.SetStanding(std::move(standing)); }

std::size_t ScriptedUdpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::uint8_t> ScriptedUdpServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

std::vector<std::chrono::steady_clock::time_point> ScriptedUdpServer::Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

std::vector<double> ScriptedUdpServer::GapsSeconds() const {
    const auto arrivals = Arrivals();
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        gaps.push_back(std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count());
    }
    return gaps;
}

// Counts requests whose script has ended, not replies sent: a script with three replies adds one,
// and so does an empty script.
bool ScriptedUdpServer::WaitAnswered(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return answeredChanged_.wait_for(lock, bound, [&] { return answered_ >= count; });
}

void ScriptedUdpServer::Serve() {
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        const int ready = lo::WaitReadable(socket_, wake_.ReadEnd(), kWaitSliceMs);
        if (ready < 0 || (ready & 2) || stopping_) return;
        if ((ready & 1) == 0) continue;
        lo::UdpPeer from;
        std::int64_t arrivalUnixNs = 0;
        const long n = lo::ReceiveFrom(socket_, buffer.data(), buffer.size(), from, arrivalUnixNs);
        const std::uint64_t receivedAt = arrivalUnixNs != 0 ? NtpFromUnixNs(arrivalUnixNs) : NtpNow();
        if (n < 0) continue;  // an ICMP error for an earlier answer, on some systems
        const std::vector<std::uint8_t> request(buffer.begin(), buffer.begin() + n);
        {
            std::lock_guard lock(mutex_);
            ++requests_;
            lastRequest_ = request;
            arrivals_.push_back(std::chrono::steady_clock::now());
        }
        const UdpScript script = scripts_.Next();
        Answer(request, receivedAt, from, script);
        {
            std::lock_guard lock(mutex_);
            ++answered_;
        }
        answeredChanged_.notify_all();
    }
}

void ScriptedUdpServer::Answer(const std::vector<std::uint8_t>& request, std::uint64_t receivedAt,
                               const lo::UdpPeer& peer, const UdpScript& script) {
    for (const UdpReply& reply : script) {
        // Replies go out one after another, so delays add up: 100 ms and then 50 ms send the
        // second about 150 ms after the request was taken. A stop drops the rest.
        if (reply.delay.count() > 0 && !Pause(reply.delay)) return;
        // The offset applies to the receive time as well.
        const std::uint64_t at = receivedAt + static_cast<std::uint64_t>(NsToFixed(reply.offsetNs));
        std::vector<std::uint8_t> bytes = reply.raw ? reply.bytes : BuildNtp(reply, request, at);
        // The transmit time is read last, just before the send, as NTP servers do.
        if (!reply.raw && !reply.fixedTimes && !reply.zeroTransmit && bytes.size() >= 48) {
            Put64(bytes, 40, NtpNow(reply.offsetNs));
        }
        // Runs after the transmit time is final, because a hook such as the NTS one seals the
        // header; a later change to the bytes would break its authenticator.
        if (!reply.raw && reply.finish) reply.finish(request, bytes);
        lo::SendTo(reply.fromOtherPort ? otherSocket_ : socket_, bytes, peer);
    }
}

bool ScriptedUdpServer::Pause(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        const int slice = left.count() < kWaitSliceMs ? static_cast<int>(left.count()) : kWaitSliceMs;
        // The wake is only watched, not read, so it stays readable here and Serve's next wait sees
        // it too.
        if (lo::WaitReadable(wake_.ReadEnd(), lo::kNoSocket, slice) > 0 || stopping_) return false;
    }
}

}  // namespace timeserver
