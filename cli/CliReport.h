#pragma once
// What sarnovik-cli prints for each host: one line for people (an answer on standard
// output, a failure on standard error, both "HOST:PORT: ..."), every field a line (-l), or
// one JSON object for scripts. Every text that came from outside (a host, a server's
// message) is printed escaped (rtl::PrintableText); JSON escapes by itself.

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
    std::string cause;            // the word of why the clock was not set (CauseWord); empty when it was
    std::string reason;           // the same in words
    rtl::TDateTime system = 0.0;  // the local clock after the attempt
};

// The outcome of --sync with SNTP: the clock stepped by the measured offset.
struct SntpSyncReport {
    SntpReport query;
    bool set = false;
    std::string cause;
    std::string reason;
    std::int64_t steppedMicroseconds = 0;  // the step asked of the clock
    rtl::TDateTime system = 0.0;           // the local clock after the attempt
};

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
// host:port as every report names a server ("127.0.0.1:37", "[::1]:123"), escaped: an IPv6
// address in brackets, once.
std::string Endpoint(const std::string& host, std::uint16_t port);

// One host's answer as one line: "127.0.0.1:37: 2013-04-08T08:00:00+08:00, difference ...".
std::string TextLine(const QueryReport& r);
std::string TextLine(const SntpReport& r);
// One host's answer, every field a line (-l).
std::string LongReport(const QueryReport& r);
std::string LongReport(const SntpReport& r);
// "127.0.0.1:37: connection refused (socket error 10061)", for standard error.
std::string TextFailure(const FailureReport& f);
// One JSON object and a newline. A count of 0 gives count and round_trip_delay_ms with
// cause "no-time" and its message instead of a date.
std::string JsonReport(const QueryReport& r);
std::string JsonReport(const SntpReport& r);
// host, port, cause, message, and what else the failure said: last_error (the Windows
// Sockets code), kiss_code, detail (why a certificate was refused), ntp_host and ntp_port.
std::string JsonFailure(const FailureReport& f);
// What was done: one line, after the query's line.
std::string TextSync(const SyncReport& s);
// The query's fields, then synced, cause and reason, and system_after: the local clock
// after the attempt (system stays the query's, so that it differs from the server's time
// by the offset).
std::string JsonSync(const SyncReport& s);
std::string TextSync(const SntpSyncReport& s);
std::string JsonSync(const SntpSyncReport& s);

}  // namespace cli
