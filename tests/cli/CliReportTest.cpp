/*
 * Pins the text and JSON that the cli report functions give for a time query, a failed query and
 * an attempt to set the clock. Most expectations compare whole strings, so key order, spacing and
 * the closing newline are part of what is checked. Sample() builds one successful query that the
 * report and sync tests share, each changing its own copy. The failure wording is tested from a
 * table: each ReasonCase pairs a FailureReport with the exact line TextFailure must return.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CliReport.h"

using namespace cli;

namespace {

// Times are day numbers whose fraction is the time of day: 41372 is 2013-04-08 and a third of a
// day is 08:00. The flag adds milliseconds. In the second case 86399999.6 ms rounds up to a full
// 86400000, so the carry must reach the date and give midnight of the 9th, not a time of 24:00 or
// 23:59:59.1000.
TEST(IsoLocal, RoundsToTheMillisecond) {
    EXPECT_EQ(IsoLocal(41372.333333333336, false), "2013-04-08T08:00:00");
    EXPECT_EQ(IsoLocal(41372.0 + 86399999.6 / 86400000.0, true), "2013-04-09T00:00:00.000");
    EXPECT_EQ(IsoLocal(0.0, true), "1899-12-30T00:00:00.000");
}

TEST(JsonString, EscapesControlsAndQuotes) {
    EXPECT_EQ(JsonString("Socket Error # 10061\r\nConnection refused."),
              "\"Socket Error # 10061\\r\\nConnection refused.\"");
    EXPECT_EQ(JsonString("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
    EXPECT_EQ(JsonString("网络时间"), "\"网络时间\"");
}

// 0xFF can never occur in UTF-8, and 0xC3 opens a two-byte sequence that "(" cannot complete. Each
// bad byte becomes its own U+FFFD (EF BF BD), and the "(" after it must survive rather than be
// swallowed with the broken sequence.
TEST(JsonString, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(JsonString("a\xff\xc3(b"), "\"a\xef\xbf\xbd\xef\xbf\xbd(b\"");
}

// The values agree with each other, so change them together. Count is in UTC: 3574368000 / 86400 =
// 41370 days from 1900-01-01, which is day 2, giving 41372.0. Adding zoneOffset, a fraction of a
// day, gives the local datetime of 08:00. The system time is 1500 ms later, also local.
QueryReport Sample() {
    QueryReport r;
    r.host = "127.0.0.1";
    r.port = 3737;
    r.count = 3574368000u;
    r.datetime = 41372.333333333336;
    r.roundTripDelayMs = 12;
    r.system = 41372.333333333336 + 1500.0 / 86400000.0;
    r.zoneOffset = 1.0 / 3.0;  // 8 h east
    return r;
}

// The server's count names the whole second 08:00:00, so its middle, 08:00:00.5, is taken
// against the system's 08:00:01.5: a difference of -1 s within half a second. Times carry
// their UTC offset.
TEST(JsonReport, HoldsTheFieldsScriptsRelyOn) {
    EXPECT_EQ(JsonReport(Sample()),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":3574368000,\"datetime\":41372.333333333336,"
              "\"round_trip_delay_ms\":12,\"local\":\"2013-04-08T08:00:00+08:00\","
              "\"system\":\"2013-04-08T08:00:01.500+08:00\",\"difference_s\":-1.0,\"difference_error_s\":0.5}\n");
}

// The offset only labels the time and does not shift it: 41372.0 stays 00:00:00 under -05:30. An
// explicit 0.0 prints +00:00, whereas leaving the argument out, as in the earlier test, prints no
// suffix. The half and three-quarter hours check that minutes are kept, and that a negative offset
// is not floored to -06:30.
TEST(IsoLocal, CarriesTheZoneOffset) {
    EXPECT_EQ(IsoLocal(41372.333333333336, false, 1.0 / 3.0), "2013-04-08T08:00:00+08:00");
    EXPECT_EQ(IsoLocal(41372.0, true, -5.5 / 24.0), "2013-04-08T00:00:00.000-05:30");
    EXPECT_EQ(IsoLocal(41372.0, false, 0.0), "2013-04-08T00:00:00+00:00");
    EXPECT_EQ(IsoLocal(41372.0, false, 5.75 / 24.0), "2013-04-08T00:00:00+05:45");
}

// Every number reads back as the very double it was made from, and every host text,
// whatever its bytes, gives a line that a JSON reader takes.
TEST(JsonReport, IsValidJsonWithExactNumbers) {
    for (const double v : {41372.333333333336, 24857.134814814814, 49712.26961805556, 2.0, -0.1}) {
        QueryReport r = Sample();
        r.datetime = v;
        r.system = 40000.0;
        r.host = "bad\xff\xfe host\x80";
        // parse throws on malformed JSON or invalid UTF-8, so reaching the next line already shows
        // that the line is well formed.
        const auto j = nlohmann::json::parse(JsonReport(r));
        EXPECT_EQ(j["datetime"].get<double>(), v);
        EXPECT_EQ(j["host"].get<std::string>(), "bad\xef\xbf\xbd\xef\xbf\xbd host\xef\xbf\xbd");
    }
    // C0 AF is an overlong encoding, which UTF-8 forbids although its bytes look like a lead and a
    // continuation. The parser accepts the line only if the host was repaired first.
    FailureReport f{"\xc0\xaf", 37, "EIdSocketError", "Socket Error # 11001\r\nHost not found.", 11001, {}, {}};
    EXPECT_EQ(nlohmann::json::parse(JsonFailure(f))["last_error"], 11001);
}

// With a count of 0 the JSON swaps datetime, local, system and the differences for an error and
// message, but keeps the round trip. Day 0.0 would print as 1899-12-30, hence the search for
// "1899".
TEST(JsonReport, ZeroCountIsNoTimeRatherThanADate) {
    QueryReport r = Sample();
    r.count = 0;
    r.datetime = 0.0;
    EXPECT_EQ(JsonReport(r),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":0,\"round_trip_delay_ms\":12,\"error\":\"NoTime\","
              "\"message\":\"the server sent no time (a count of 0)\"}\n");
    EXPECT_EQ(TextReport(r).find("1899"), std::string::npos);
    EXPECT_EQ(TextLine(r), "'127.0.0.1' port 3737: the server sent no time (a count of 0)\n");
}

TEST(TextReport, ShowsBothTimesAndTheirDifference) {
    const std::string text = TextReport(Sample());
    EXPECT_NE(text.find("Network time: 2013-04-08T08:00:00+08:00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("System time:  2013-04-08T08:00:01.500+08:00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Difference:   -1.000 s, within 0.500 s"), std::string::npos) << text;
}

// Text says where and why as a Linux tool would; JSON keeps the class, message and code.
TEST(Failure, TextNamesTheEndpointAndJsonCarriesClassMessageAndCode) {
    FailureReport f{"h", 37, "EIdSocketError", "Socket Error # 10061\r\nConnection refused.", 10061, {}, {}};
    EXPECT_EQ(TextFailure(f), "sarnovik-cli: h:37: connection refused (socket error 10061)\n");
    EXPECT_EQ(TextFailureLine(f), "h:37: connection refused (socket error 10061)\n");
    EXPECT_EQ(JsonFailure(f),
              "{\"host\":\"h\",\"port\":37,\"error\":\"EIdSocketError\",\"message\":\"Socket Error # "
              "10061\\r\\nConnection refused.\","
              "\"last_error\":10061}\n");
    // Without a message the text falls back to the class name. In JSON an absent code drops the
    // last_error key altogether, while an empty message stays as "".
    FailureReport empty{"h", 37, "EIdHostRequired", "", std::nullopt, {}, {}};
    EXPECT_EQ(TextFailure(empty), "sarnovik-cli: h:37: EIdHostRequired\n");
    EXPECT_EQ(JsonFailure(empty), "{\"host\":\"h\",\"port\":37,\"error\":\"EIdHostRequired\",\"message\":\"\"}\n");
}

TEST(Sync, ReportsTheReasonWhenTheClockWasNotSet) {
    // The last value, 2.0, is the system time reported after the attempt. It replaces the sample's
    // 08:00:01.500 in the JSON as 1900-01-01, while the difference stays the -1.0 of the query
    // itself.
    SyncReport s{Sample(), false, "no right to change the system time", 2.0};
    EXPECT_EQ(TextSync(s), "System clock not set: no right to change the system time\n");
    // What the server sent, then what was done.
    EXPECT_EQ(JsonSync(s),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":3574368000,\"datetime\":41372.333333333336,"
              "\"round_trip_delay_ms\":12,\"local\":\"2013-04-08T08:00:00+08:00\","
              "\"system\":\"1900-01-01T00:00:00.000+08:00\",\"difference_s\":-1.0,\"difference_error_s\":0.5,"
              "\"synced\":false,\"reason\":\"no right to change the system time\"}\n");
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ReasonCase {
    const char* name;
    FailureReport failure;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReasonCase. Otherwise a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class FailureReasons : public ::testing::TestWithParam<ReasonCase> {};

// Each kind of failure in a few words, with the endpoint; a host's control characters are
// escaped, never printed raw.
TEST_P(FailureReasons, ReadLikeALinuxTool) { EXPECT_EQ(TextFailure(GetParam().failure), GetParam().line); }

// Known socket codes get words with the number in brackets, while 99 gives just the number.
// BadAnswer and Certificate reuse the message with its first letter lowered and its final full
// stop dropped; Kiss ignores its message and builds on "RATE". An IPv6 host is bracketed so that
// its colons stay apart from the port: [::1]:123. In EscapedHost the newline becomes \x0A, which
// keeps the report on one line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureReasons,
    ::testing::Values(
        ReasonCase{"Refused",
                   {"127.0.0.1", 37, "EIdSocketError", "Socket Error # 10061\r\nConnection refused.", 10061, {}, {}},
                   "sarnovik-cli: 127.0.0.1:37: connection refused (socket error 10061)\n"},
        ReasonCase{"HostNotFound",
                   {"no.such", 37, "EIdSocketError", "Socket Error # 11001\r\nHost not found.", 11001, {}, {}},
                   "sarnovik-cli: no.such:37: host not found (socket error 11001)\n"},
        ReasonCase{"UnknownCode",
                   {"h", 37, "EIdSocketError", "Socket Error # 99", 99, {}, {}},
                   "sarnovik-cli: h:37: socket error 99\n"},
        ReasonCase{"Silent",
                   {"::1", 123, "EIdReadTimeout", "Read timed out.", std::nullopt, {}, {}},
                   "sarnovik-cli: [::1]:123: no answer (read timed out)\n"},
        ReasonCase{"ClosedEarly",
                   {"h", 37, "EIdConnClosedGracefully", "Connection Closed Gracefully.", std::nullopt, {}, {}},
                   "sarnovik-cli: h:37: the server closed the connection without sending the time\n"},
        ReasonCase{"Kiss",
                   {"h", 123, "ESntpKissOfDeath", "...", std::nullopt, "RATE", {}},
                   "sarnovik-cli: h:123: the server asks us to slow down (kiss-o'-death RATE)\n"},
        ReasonCase{"BadAnswer",
                   {"h", 123, "ESntpBadAnswer", "The answer carries no receive time.", std::nullopt, {}, {}},
                   "sarnovik-cli: h:123: the answer carries no receive time\n"},
        ReasonCase{"Certificate",
                   {"h",
                    4460,
                    "ENtsCertificate",
                    "The certificate of h has expired by this computer's clock; a clock that is badly wrong shows "
                    "this way.",
                    std::nullopt,
                    {},
                    "expired"},
                   "sarnovik-cli: h:4460: the certificate of h has expired by this computer's clock; a clock that "
                   "is badly wrong shows this way\n"},
        ReasonCase{"EscapedHost",
                   {"h\x1b[2J\nforged", 37, "EIdReadTimeout", "Read timed out.", std::nullopt, {}, {}},
                   "sarnovik-cli: h\\x1B[2J\\x0Aforged:37: no answer (read timed out)\n"}),
    [](const ::testing::TestParamInfo<ReasonCase>& i) { return std::string(i.param.name); });

}  // namespace
