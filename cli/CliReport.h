#pragma once
// What sarnovik-cli prints: plain text for people, one JSON object per host for scripts.
// Every text that came from outside (a host, a server's message) is printed escaped
// (rtl::PrintableText); JSON escapes by itself.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/rtl/DateTime.h"
#include "core/measure/Measurement.h"

namespace cli {

// One query that got the server's four bytes: the count and the date-time come from the
// same connection. A count of 0 means the server sent no time; datetime is then 0.
using QueryReport = sources::CountReading;
// One SNTP answer: the offset and delay, and both clocks as local time.
using SntpReport = sources::SntpReading;
// A query that raised.
using FailureReport = sources::Failure;

// The outcome of --sync when the query itself did not raise.
struct SyncReport {
    QueryReport query;  // what the server sent
    bool set = false;
    std::string reason;           // why the clock was not set; empty when it was
    rtl::TDateTime system = 0.0;  // the local clock after the attempt
};

// The outcome of --sync with SNTP: the clock stepped by the measured offset.
struct SntpSyncReport {
    SntpReport query;
    bool set = false;
    std::string reason;
    std::int64_t steppedMicroseconds = 0;  // the step asked of the clock
    rtl::TDateTime system = 0.0;           // the local clock after the attempt
};

// What a count of 0 is called in every report.
inline constexpr const char* kNoTimeMessage = "the server sent no time (a count of 0)";

// ISO 8601 local date-time of the value rounded to the millisecond: "2013-04-08T08:00:00"
// or, with milliseconds, "2013-04-08T08:00:00.123".
std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds);
// The same with its UTC offset, the zone's offset in days: "2013-04-08T08:00:00+08:00".
std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds, double zoneOffset);
// The server's time minus the system's, in seconds, and how far that may be off: the count
// names a whole second, so its middle is taken, within half a second (sources::OffsetOf).
double DifferenceSeconds(const QueryReport& r);
double DifferenceErrorSeconds(const QueryReport& r);
// A JSON string of the text; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// host:port as a tool names an endpoint ("127.0.0.1:37", "[::1]:123"), escaped.
std::string Endpoint(const std::string& host, std::uint16_t port);
// 'host' port N, as the reports name the server asked, escaped.
std::string HostPort(const std::string& host, std::uint16_t port);

// One host, as a block of lines (a single host) or as one line (several hosts).
std::string TextReport(const QueryReport& r);
std::string TextLine(const QueryReport& r);
std::string TextReport(const SntpReport& r);
std::string TextLine(const SntpReport& r);
// A kiss-o'-death in plain words: "the server asks us to slow down (kiss-o'-death RATE)".
std::string KissOfDeathText(const std::string& code);
// Why a query failed, in a few lowercase words as a Linux tool says it: "connection
// refused (socket error 10061)", "no answer (read timed out)".
std::string FailureReason(const FailureReport& f);
// "sarnovik-cli: 127.0.0.1:37: connection refused (socket error 10061)", for stderr.
std::string TextFailure(const FailureReport& f);
// "127.0.0.1:37: connection refused (socket error 10061)", one of several hosts' lines.
std::string TextFailureLine(const FailureReport& f);
// One JSON object and a newline. A count of 0 gives count and round_trip_delay_ms with
// error "NoTime" instead of a date.
std::string JsonReport(const QueryReport& r);
std::string JsonReport(const SntpReport& r);
std::string JsonFailure(const FailureReport& f);
// What was done: one line, printed after TextReport of the query.
std::string TextSync(const SyncReport& s);
// The query's fields, then synced, reason and the system time after the attempt.
std::string JsonSync(const SyncReport& s);
std::string TextSync(const SntpSyncReport& s);
std::string JsonSync(const SntpSyncReport& s);

}  // namespace cli
