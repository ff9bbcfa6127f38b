#pragma once
// TIdTime: an RFC 868 Time Protocol client over TCP. Each read of DateTimeCard or
// DateTime is one connection: connect, take the server's four bytes, close.

#include <cstdint>
#include <string>

#include "core/base/net/Bounds.h"
#include "core/base/net/IdTCPClient.h"
#include "core/base/rtl/DateTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

namespace clocksync {
// The sync layer's word for how a sync ended (core/sync/ClockSync.h), declared here alone:
// the client keeps the outcome of its last SyncTime, which the sync layer carries out.
enum class Outcome;
}  // namespace clocksync

namespace timeclient {

// The connect bound that the window and sarnovik-cli give their client, in milliseconds.
// The component's own default stays 0 (the system's bound, over two minutes for a server
// whose connection attempts are dropped); a user waiting on a window expects an answer
// within seconds.
constexpr std::int32_t kDefaultConnectTimeoutMs = net::kDefaultConnectTimeoutMs;

class TIdCustomTime : public net::TIdTCPClientCustom {
public:
    TIdCustomTime();

    // Longest wait in milliseconds for each arrival of data; 0 waits without limit.
    std::int32_t Timeout() const { return timeout_; }
    void SetTimeout(std::int32_t ms) { timeout_ = ms; }
    // Epoch of the count; only its whole days count.
    rtl::TDateTime BaseDate() const { return baseDate_; }
    void SetBaseDate(rtl::TDateTime value) { baseDate_ = value; }

    // One query: the server's count of seconds since BaseDate (UTC).
    std::uint32_t DateTimeCard();
    // One query: the server's time as local time, or exactly 0.0 when the count is 0.
    rtl::TDateTime DateTime();
    // Half the duration of the last successful read, in milliseconds.
    std::uint32_t RoundTripDelay() const { return roundTripDelay_; }
    // The address and port the last query connected to, as resolved ("127.0.0.1:37",
    // "[::1]:37"); empty when it connected to none.
    const std::string& Peer() const { return peer_; }
    // One query, then the system clock set from it: the program's one road, the time-source
    // layer's measurement handed to the sync layer (clocksync::Sync) under its current policy
    // (a bound on the step, never before the build day). False when the count was 0 (the
    // clock is left alone), the change was refused or the clock was not set;
    // LastSyncOutcome() tells which. Raises what the query or the zone raises, as DateTime.
    // Defined in app/IdTimeSyncTime.cpp: this library links nothing above it, and only
    // a program that calls SyncTime links time_client_sync and the sync layer under it.
    bool SyncTime();
    // How the last SyncTime ended: NotAttempted when it raised or the server sent 0.
    clocksync::Outcome LastSyncOutcome() const { return lastSyncOutcome_; }

protected:
    rtl::TDateTime baseDate_ = 2.0;  // 1900-01-01 00:00
    std::uint32_t roundTripDelay_ = 0;
    std::string peer_;
    std::int32_t timeout_ = net::kDefaultReadTimeoutMs;
    clocksync::Outcome lastSyncOutcome_{};  // the first outcome, NotAttempted
};

// A server's count as the local date-time that DateTime returns: exactly 0.0 for a count of
// 0, which stands for "no time" (the zone is not even asked), else the count and the delay's
// whole seconds after baseDate's whole days, in the zone's offset now. Every reader of a
// count (both clients, the sync, sarnovik-cli's report) converts it here.
rtl::TDateTime CountToLocalDateTime(std::uint32_t count, std::uint32_t roundTripDelay, rtl::TDateTime baseDate);

class TIdTime : public TIdCustomTime {
public:
    TIdTime() = default;
};

}  // namespace timeclient
