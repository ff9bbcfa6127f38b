#include "core/protocols/sntp/SntpExchange.h"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/sntp/SntpErrors.h"

namespace sntp {
namespace {

// Room for the extension fields (NTS) or a MAC after the header.
constexpr std::size_t kLargestDatagram = 4096;

// Kisses of death received in this process: the code of each server address that sent
// one. A server that sent any code is not asked again while the process runs.
std::mutex g_kissMutex;
std::map<std::string, std::string> g_kisses;

std::string KissMeaning(const std::string& code) {
    if (code == "RATE") return "it asks to be queried less often";
    if (code == "DENY") return "it denies access";
    if (code == "RSTR") return "it restricts access";
    if (code == "INIT") return "it has not synchronised its own clock yet";
    if (code == "STEP") return "its own clock has just been stepped";
    return "the server is not answering with the time";
}

[[noreturn]] void RaiseKissOfDeath(const std::string& server, const std::string& code) {
    {
        std::lock_guard lock(g_kissMutex);
        g_kisses[server] = code;
    }
    throw ESntpKissOfDeath(code, "The time server " + server + " sent a kiss-o'-death (" + code +
                                     "): " + KissMeaning(code) + ". It is not asked again while this program runs.");
}

}  // namespace

void RefuseAfterKiss(const std::string& server) {
    std::lock_guard lock(g_kissMutex);
    const auto found = g_kisses.find(server);
    if (found == g_kisses.end()) return;
    throw ESntpKissOfDeath(found->second, "The time server " + server + " sent a kiss-o'-death (" + found->second +
                                              "); it is not asked again while this program runs.");
}

void CheckAnswer(const NtpHeader& answer, const std::string& server) {
    if (std::string fault = ProtocolFault(answer); !fault.empty()) throw ESntpBadAnswer(fault);
    if (const std::string code = KissCode(answer); !code.empty()) RaiseKissOfDeath(server, code);
    if (std::string fault = NotSynchronisedFault(answer); !fault.empty()) throw ESntpNotSynchronised(fault);
    if (std::string fault = ClockFault(answer); !fault.empty()) throw ESntpBadAnswer(fault);
}

std::uint32_t RandomBits() {
    std::random_device source;  // the system's random source, not a seeded sequence
    return static_cast<std::uint32_t>(source());
}

SntpResult ResultFromAnswer(const NtpHeader& a, std::int64_t t1, std::int64_t t4, bool overIPv6,
                            const std::string& server) {
    SntpResult r;
    const OffsetAndDelay od = ComputeOffsetAndDelay(t1, a.receive, a.transmit, t4);
    r.offsetNs = od.offsetNs;
    r.delayNs = od.delayNs;
    r.stratum = a.stratum;
    r.leap = a.leap;
    r.version = a.version;
    r.precisionLog2 = a.precision;
    r.pollLog2 = a.poll;
    r.referenceId = a.referenceId;
    r.reference = ReferenceIdText(a.stratum, a.referenceId, overIPv6);
    r.rootDelaySeconds = ShortFormatSeconds(a.rootDelay);
    r.rootDispersionSeconds = ShortFormatSeconds(a.rootDispersion);
    r.serverTransmitUnixNs = UnixNsNear(a.transmit, t1);
    r.localReceiveUnixNs = t4;
    r.server = server;
    if (std::string fault =
            ExchangeFault(a, UnixNsNear(a.receive, t1), r.serverTransmitUnixNs, UnixNsNear(a.reference, t1), r.delayNs);
        !fault.empty()) {
        throw ESntpBadAnswer(fault);
    }
    return r;
}

std::optional<TimedAnswer> ExchangeDatagrams(net::UdpClient& udp, rtl::ClockSource& clocks,
                                             const std::vector<std::byte>& request, NtpTimestamp transmit,
                                             std::int32_t timeoutMs, const AnswerScreen& screen,
                                             std::string& passedOver) {
    passedOver.clear();
    // The monotonic clock is read before the real-time one here, and after it at the
    // answer: a thread preempted between two readings then makes the exchange look longer,
    // never shorter, so that a fast exchange cannot come out with a delay below zero.
    const std::int64_t m1 = clocks.MonotonicNs();
    const std::int64_t t1 = clocks.RealTimeNs();
    const std::int64_t sentUnixNs = udp.SendStamped(request);
    // T1 is when the request left, where the system says so: the time from the reading
    // to the send (microseconds of a system call) is moved out of the exchange. Both
    // clocks move alike, so T4 = T1 + monotonic interval keeps its meaning.
    const bool stamps = clocks.SharesSystemStamps();
    const std::int64_t toSend = stamps && sentUnixNs != 0 ? sentUnixNs - t1 : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    TimedAnswer taken;
    taken.datagram.reserve(kLargestDatagram);
    for (;;) {
        bool truncated = false;
        std::int64_t arrivalUnixNs = 0;
        if (!udp.ReceiveUntil(deadline, kLargestDatagram, taken.datagram, truncated, arrivalUnixNs)) {
            return std::nullopt;
        }
        // T4 is when the answer arrived, not when this thread came round to read it.
        const std::int64_t waited = stamps && arrivalUnixNs != 0 ? clocks.RealTimeNs() - arrivalUnixNs : 0;
        std::int64_t m4 = clocks.MonotonicNs();
        // Each correction is the difference of two real-time readings microseconds apart,
        // taken only when both fit inside the exchange, so that a step of the clock
        // between them cannot distort T1 or T4.
        const std::int64_t sendShift = toSend > 0 && toSend < m4 - m1 ? toSend : 0;
        const std::int64_t waitShift = waited > 0 && sendShift + waited < m4 - m1 ? waited : 0;
        const std::int64_t t1Sent = t1 + sendShift;
        const std::int64_t m1Sent = m1 + sendShift;
        m4 -= waitShift;
        if (taken.datagram.size() < kNtpHeaderSize) {
            passedOver = "a datagram of " + std::to_string(taken.datagram.size()) +
                         " bytes is too short for an NTP answer (48).";
            continue;
        }
        taken.header = DecodeHeader(taken.datagram);
        if (taken.header.origin != transmit) {
            passedOver = "an answer did not carry the request's timestamp (a stale or forged answer).";
            continue;
        }
        if (screen) {
            if (std::string reason = screen(taken.datagram, taken.header); !reason.empty()) {
                passedOver = std::move(reason);
                continue;
            }
        }
        taken.t1UnixNs = t1Sent;
        taken.t4UnixNs = t1Sent + (m4 - m1Sent);
        taken.arrivalMonotonicNs = m4;
        return taken;
    }
}

void ForgetKisses() {
    std::lock_guard lock(g_kissMutex);
    g_kisses.clear();
}

}  // namespace sntp
