/*
 * Gets the time from an NTS server, spending one stored cookie per request and running a key
 * exchange when none is held. Query obtains the keys and cookies for the configured host and port
 * from StateWithCookie, then AskOnce sends the request, verifies the answer and puts the new
 * cookies into the same state. A refused cookie makes Query drop that state and go round a second
 * time. The map states_ carries keys and unspent cookies from one query to the next.
 */
#include "core/protocols/nts/NtsClient.h"

#include <openssl/rand.h>

#include <optional>

#include "core/protocols/nts/KeyExchange.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/nts/NtsPacket.h"
#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/net/UdpClient.h"
#include "core/base/rtl/Clocks.h"
#include "core/protocols/sntp/NtpPacket.h"
#include "core/protocols/sntp/SntpExchange.h"

namespace nts {
namespace {

Bytes RandomBytes(std::size_t n) {
    Bytes out(n);
    // A failed draw raises instead of handing back the zero-filled buffer, which would make unique
    // identifiers and nonces repeat.
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw rtl::Exception("No random bytes from OpenSSL.");
    return out;
}

ByteView View(const std::vector<std::byte>& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::byte> AsStdBytes(const Bytes& bytes) {
    std::vector<std::byte> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<std::byte>(bytes[i]);
    return out;
}

}  // namespace

TNtsClient::TNtsClient() = default;
TNtsClient::~TNtsClient() = default;

std::size_t TNtsClient::CookiesHeld() const {
    const auto found = states_.find(ServerKey{host_, port_});
    return found == states_.end() ? 0 : found->second.cookies.size();
}

void TNtsClient::Forget() { states_.clear(); }

TNtsClient::ServerState& TNtsClient::StateWithCookie(bool& keyExchanged) {
    const ServerKey key{host_, port_};
    const auto found = states_.find(key);
    if (found != states_.end() && !found->second.cookies.empty()) return found->second;
    // Keys without a cookie are of no use, and new cookies belong to the keys of their own
    // exchange, so the whole entry goes. If the exchange below raises, no entry is left behind.
    if (found != states_.end()) states_.erase(found);

    KeSettings settings;
    settings.host = host_;
    settings.port = port_;
    settings.timeoutMs = timeoutMs_ > 0 ? timeoutMs_ : sntp::kDefaultTimeoutMs;
    settings.connectTimeoutMs = connectTimeoutMs_ > 0 ? connectTimeoutMs_ : net::kDefaultConnectTimeoutMs;
    // A wait of 15000 ms gives a deadline of 15000 ms, one of 5000 ms gives 10000 ms.
    settings.deadlineMs = KeyExchangeDeadlineMs(settings.timeoutMs);
    settings.caFile = caFile_;
    KeOutcome outcome = RunKeyExchange(settings);
    keyExchanged = true;
    ServerState state;
    state.c2sKey = std::move(outcome.c2sKey);
    state.s2cKey = std::move(outcome.s2cKey);
    state.cookies.assign(outcome.cookies.begin(), outcome.cookies.end());
    state.ntpHost = std::move(outcome.ntpHost);
    state.ntpPort = outcome.ntpPort;
    return states_[key] = std::move(state);
}

bool TNtsClient::AskOnce(ServerState& state, NtsResult& result) {
    rtl::ClockSource& clocks = rtl::CurrentClockSource();
    ntpHostAsked_ = state.ntpHost;
    ntpPortAsked_ = state.ntpPort;
    net::UdpClient udp;
    udp.Open(state.ntpHost, state.ntpPort);
    const std::string server = net::EndpointText(udp.PeerAddress(), udp.PeerPort());
    const bool overIPv6 = udp.PeerAddress().family == net::sock::IpFamily::IPv6;
    // Comes before a cookie is taken, so a refusal here costs none.
    sntp::RefuseAfterKiss(server);

    // The cookie leaves the supply now, whatever comes of the request: a cookie sent once
    // would link this request to the next one.
    const Bytes cookie = std::move(state.cookies.front());
    state.cookies.pop_front();
    // One cookie is expected back for the one sent and one for each placeholder. If 8 were wanted
    // and 5 are left, 8 - 5 - 1 = 2 placeholders go out; the comparison keeps the unsigned
    // subtraction from wrapping when the supply is full.
    const std::size_t placeholders =
        state.cookies.size() + 1 < kCookiesWanted ? kCookiesWanted - state.cookies.size() - 1 : 0;
    const Bytes uniqueId = RandomBytes(kUniqueIdSize);
    const Bytes nonce = RandomBytes(kNonceSize);
    const sntp::NtpTimestamp transmit = sntp::RequestTransmitTimestamp(clocks.RealTimeNs(), sntp::RandomBits());
    const std::vector<std::byte> header = sntp::EncodeHeader(sntp::ClientRequest(transmit));
    const std::vector<std::byte> request =
        AsStdBytes(EncodeNtsRequest(View(header), uniqueId, cookie, placeholders, state.c2sKey, nonce));

    NtsReplyVerdict verdict;
    // A Nak passes the screen, so that the exchange ends there and Query can react to it.
    const sntp::AnswerScreen screen = [&](const std::vector<std::byte>& datagram, const sntp::NtpHeader&) {
        verdict = VerifyNtsReply(View(datagram), uniqueId, state.s2cKey);
        return verdict.kind == NtsReplyVerdict::Kind::Refused ? verdict.reason : std::string();
    };
    const std::int32_t timeoutMs = timeoutMs_ > 0 ? timeoutMs_ : sntp::kDefaultTimeoutMs;
    std::string passedOver;
    const std::optional<sntp::TimedAnswer> answer =
        sntp::ExchangeDatagrams(udp, clocks, request, transmit, timeoutMs, screen, passedOver);
    if (!answer) {
        if (!passedOver.empty()) {
            throw ENtsBadAnswer("No usable NTS answer from the time server " + server + ": " + passedOver);
        }
        throw net::EIdReadTimeout("Read timed out.");
    }
    if (verdict.kind == NtsReplyVerdict::Kind::Nak) return false;

    // Stored before CheckAnswer, which may raise, so that the new cookies survive an answer
    // refused for its header.
    for (Bytes& fresh : verdict.cookies) {
        if (state.cookies.size() < kCookiesWanted) state.cookies.push_back(std::move(fresh));
    }
    sntp::CheckAnswer(answer->header, server);
    // The moves above leave the vector's length as it was, so it still tells whether the server
    // sent any cookies.
    if (verdict.cookies.empty()) {
        throw ENtsBadAnswer("The time server " + server + " sent no new NTS cookie with its answer.");
    }
    result.sample = sntp::ResultFromAnswer(answer->header, answer->t1UnixNs, answer->t4UnixNs, overIPv6, server);
    result.ntpHost = state.ntpHost;
    result.ntpPort = state.ntpPort;
    return true;
}

NtsResult TNtsClient::Query() {
    if (host_.empty()) throw net::EIdHostRequired("");
    if (port_ == 0) throw net::EIdPortRequired("");
    // Cleared so that a failed key exchange does not leave the previous query's time server on
    // show.
    ntpHostAsked_.clear();
    ntpPortAsked_ = 0;
    NtsResult result;
    // The second round follows a refused cookie (NTSN): the server no longer reads our
    // cookies (its keys changed), so only a fresh key exchange helps, and only once.
    for (int round = 0; round < 2; ++round) {
        ServerState& state = StateWithCookie(result.keyExchanged);
        if (AskOnce(state, result)) return result;
        // Without the erase the next round could spend another old cookie instead of exchanging
        // keys. The reference state dangles from here on.
        states_.erase(ServerKey{host_, port_});
    }
    throw ENtsBadAnswer("The time server refused the cookies of a fresh NTS key exchange (kiss-o'-death NTSN).");
}

}  // namespace nts
