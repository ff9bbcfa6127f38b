#pragma once
// What sarnovik-cli prints: plain text for people, one JSON object for scripts.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/DateTime.h"

namespace cli {

// One successful query: the count and the date-time come from the same connection.
struct QueryReport {
    std::string host;
    std::uint16_t port = 37;
    std::uint32_t count = 0;
    rtl::TDateTime datetime = 0.0;  // the server's time as local time; exactly 0 for count 0
    std::uint32_t roundTripDelayMs = 0;
    rtl::TDateTime system = 0.0;    // the local clock at the end of the query
};

// A query that raised.
struct FailureReport {
    std::string className;
    std::string message;
    std::optional<std::int32_t> lastError;  // socket errors only
};

// The outcome of --sync when the query itself did not raise.
struct SyncReport {
    std::string host;
    std::uint16_t port = 37;
    bool set = false;
    std::string reason;             // why the clock was not set; empty when it was
    rtl::TDateTime system = 0.0;    // the local clock after the attempt
};

// ISO 8601 local date-time of the value rounded to the millisecond: "2013-04-08T08:00:00"
// or, with milliseconds, "2013-04-08T08:00:00.123".
std::string IsoLocal(rtl::TDateTime value, bool withMilliseconds);
// The shortest decimal text that reads back as the same double (17 significant digits).
std::string ExactNumber(double value);
std::string JsonString(const std::string& text);

std::string TextReport(const QueryReport& r);
std::string JsonReport(const QueryReport& r);
std::string TextFailure(const FailureReport& f);
std::string JsonFailure(const FailureReport& f);
std::string TextSync(const SyncReport& s);
std::string JsonSync(const SyncReport& s);

}  // namespace cli
