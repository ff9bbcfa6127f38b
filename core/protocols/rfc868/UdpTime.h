#pragma once
// TUdpTime: the Time Protocol of RFC 868 over UDP, as rdate -u asks it: an empty datagram
// to port 37, the server's count of seconds since 1900 back in four bytes. The same count
// as TIdTime's DateTimeCard, with the exchange's duration.

#include <cstdint>
#include <string>

#include "core/base/net/Bounds.h"
#include "core/base/net/IdException.h"
#include "core/base/rtl/DateTime.h"

namespace timeclient {

// The server's datagram is not four bytes or more: no count can be read from it.
RTL_DECLARE_EXCEPTION(EUdpTimeBadAnswer, net::EIdException);

class TUdpTime {
public:
    TUdpTime();

    const std::string& Host() const { return host_; }
    // A dotted IPv4 address, a numeric IPv6 address, or a name.
    void SetHost(std::string host) { host_ = std::move(host); }
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    // The longest wait in milliseconds for the answer; 0 or below stands for 2500 (a
    // datagram may be lost, so the wait is never without limit).
    std::int32_t Timeout() const { return timeoutMs_; }
    void SetTimeout(std::int32_t ms) { timeoutMs_ = ms; }
    rtl::TDateTime BaseDate() const { return baseDate_; }
    void SetBaseDate(rtl::TDateTime value) { baseDate_ = value; }

    // One query: the server's count of seconds since BaseDate (UTC), from the first four
    // bytes of its answer (more are ignored, as over TCP). Raises EIdReadTimeout "Read
    // timed out." when nothing came within the bound, EUdpTimeBadAnswer for a shorter
    // answer, EIdSocketError for a failed look-up or socket call (10061: port closed),
    // EIdHostRequired / EIdPortRequired.
    std::uint32_t DateTimeCard();
    // One query as local time (count, half the exchange, zone offset, as TIdTime's
    // DateTime does), or exactly 0.0 when the count is 0.
    rtl::TDateTime DateTime();
    // Half the duration of the last successful exchange, in milliseconds (the tick
    // counter's), as TIdTime's RoundTripDelay.
    std::uint32_t RoundTripDelay() const { return roundTripDelay_; }
    // The address and port the last query was sent to, as resolved ("127.0.0.1:37");
    // empty when the look-up or the socket failed.
    const std::string& Peer() const { return peer_; }

private:
    std::string host_;
    std::uint16_t port_;
    std::int32_t timeoutMs_ = net::kDefaultReadTimeoutMs;
    rtl::TDateTime baseDate_ = 2.0;  // 1900-01-01 00:00
    std::uint32_t roundTripDelay_ = 0;
    std::string peer_;
};

}  // namespace timeclient
