#include "core/protocols/sntp/SntpClient.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "core/base/net/IdException.h"
#include "core/base/net/ServerAddresses.h"
#include "core/base/net/UdpClient.h"
#include "core/base/rtl/Clocks.h"
#include "core/protocols/sntp/NtpPacket.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "core/protocols/sntp/SntpExchange.h"

namespace sntp {

double SntpResult::PrecisionSeconds() const { return std::ldexp(1.0, precisionLog2); }

rtl::TDateTime SntpResult::ServerTransmitUtc() const { return UnixNsToDateTime(serverTransmitUnixNs); }

rtl::TDateTime SntpResult::NetworkTimeUtc() const { return UnixNsToDateTime(localReceiveUnixNs + offsetNs); }

std::int64_t SntpResult::StepMicroseconds() const { return ClockStepMicroseconds(offsetNs); }

void TSntpClient::ForgetKissesOfDeath() { ForgetKisses(); }

SntpResult TSntpClient::Query() {
    rtl::ClockSource& clocks = rtl::CurrentClockSource();
    peer_.clear();
    net::UdpClient udp;
    udp.Open(host_, port_);
    const std::string server = net::EndpointText(udp.PeerAddress(), udp.PeerPort());
    peer_ = server;
    const bool overIPv6 = udp.PeerAddress().family == net::sock::IpFamily::IPv6;
    RefuseAfterKiss(server);

    const std::uint32_t randomBits = RandomBits();
    const std::int32_t timeoutMs = timeoutMs_ > 0 ? timeoutMs_ : kDefaultTimeoutMs;
    // The request is made before T1 is read, so that T1 is as close to the send as can
    // be. Its transmit timestamp only has to come back: the seconds of a reading just
    // before will do, and T1 itself is kept apart.
    const NtpTimestamp transmit = RequestTransmitTimestamp(clocks.RealTimeNs(), randomBits);
    const std::vector<std::byte> request = EncodeHeader(ClientRequest(transmit));
    std::string passedOver;
    const std::optional<TimedAnswer> answer =
        ExchangeDatagrams(udp, clocks, request, transmit, timeoutMs, nullptr, passedOver);
    if (!answer) {
        if (!passedOver.empty()) {
            throw ESntpBadAnswer("No usable answer from the time server " + server + ": " + passedOver);
        }
        throw net::EIdReadTimeout("Read timed out.");
    }
    CheckAnswer(answer->header, server);
    return ResultFromAnswer(answer->header, answer->t1UnixNs, answer->t4UnixNs, overIPv6, server);
}

}  // namespace sntp
