/*
 * Pins the exact words and JSON in which the cli functions report a time query, a failure and a
 * clock synchronisation. Small builder functions fill in fixed reports, a test changes a field or
 * two on its own copy, and the output is compared as a whole string, searched for pieces, or
 * parsed back with nlohmann::json. The reports are built by hand rather than measured, so the
 * expected figures can be worked out from the builders' fields. Times are doubles counting days
 * from 1899-12-30, already shifted to local time, with zoneOffset as a fraction of a day; fields
 * ending in Ns hold nanoseconds.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/Causes.h"
#include "cli/CliReport.h"
#include "cli/SyncReport.h"
#include "core/measure/FailureCause.h"

using namespace cli;
using sources::FailureCause;

namespace {

// A resolver code in the words of the system underneath, as a clause: the resolver's own on
// Linux ("name or service not known"), the Windows Sockets text on Windows.
std::string SystemWords(std::int32_t code) {
    std::string words = sources::SocketErrorWords(code);
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a
    // localised system text may well start with.
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

// Leaving out code, kiss or detail gives a failure without that part, and the report then drops
// the matching JSON key (last_error, kiss_code) instead of writing null or an empty string.
FailureReport Failed(const char* host, std::uint16_t port, FailureCause cause, const char* className,
                     const char* message, std::optional<std::int32_t> code = std::nullopt, const char* kiss = "",
                     const char* detail = "") {
    FailureReport f;
    f.host = host;
    f.port = port;
    f.cause = cause;
    f.className = className;
    f.message = message;
    f.lastError = code;
    f.kissCode = kiss;
    f.detail = detail;
    return f;
}

TEST(IsoLocal, RoundsToTheMillisecond) {
    EXPECT_EQ(IsoLocal(41372.333333333336, false), "2013-04-08T08:00:00");
    // 86399999.6 ms of the day's 86400000 rounds up to a full day, so the carry has to reach the
    // date: 23:59:59.9996 on the 8th reads as midnight of the 9th, not as a 24th hour or a 60th
    // second.
    EXPECT_EQ(IsoLocal(41372.0 + 86399999.6 / 86400000.0, true), "2013-04-09T00:00:00.000");
    // Day 0 of the count is still a date to this function; leaving out the date of a missing time
    // is up to the reports.
    EXPECT_EQ(IsoLocal(0.0, true), "1899-12-30T00:00:00.000");
}

TEST(JsonString, EscapesControlsAndQuotes) {
    EXPECT_EQ(JsonString("Socket Error # 10061\r\nConnection refused."),
              "\"Socket Error # 10061\\r\\nConnection refused.\"");
    EXPECT_EQ(JsonString("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
    EXPECT_EQ(JsonString("网络时间"), "\"网络时间\"");
}

TEST(JsonString, ReplacesBytesThatAreNotUtf8) {
    // 0xFF can't occur in UTF-8. 0xC3 opens a two-byte sequence, but the "(" after it is no
    // continuation byte, so only 0xC3 is replaced and the "(" survives. Each bad byte becomes one
    // U+FFFD (EF BF BD).
    EXPECT_EQ(JsonString("a\xff\xc3(b"), "\"a\xef\xbf\xbd\xef\xbf\xbd(b\"");
}

// An answer whose fields agree with each other, so a test that changes one must keep the related
// ones in step. The count is in seconds from 1900-01-01, which is day 2: 3574368000 / 86400 =
// 41370 days, plus 2 gives 41372 (2013-04-08 00:00 UTC), and the 8 h zone adds the third of a day
// in datetime.
QueryReport Sample() {
    QueryReport r;
    r.host = "127.0.0.1";
    r.port = 3737;
    r.count = 3574368000u;
    r.datetime = 41372.333333333336;
    r.roundTripDelayMs = 12;
    // The system clock reads 1500 ms later than datetime, in the same local zone.
    r.system = 41372.333333333336 + 1500.0 / 86400000.0;
    r.zoneOffset = 1.0 / 3.0;  // 8 h east
    // The exchange on our clock, as every query records it: the count came at 00:00:01.5 UTC.
    r.receivedUnixNs = 1'365'379'201'500'000'000;
    // With an exchange of no length its middle is the moment of receipt, so the difference comes
    // out as a round -1 s; AfterTheWrap shows what a longer exchange does.
    r.exchangeNs = 0;
    return r;
}

// The server's count names the whole second 08:00:00, so its middle, 08:00:00.5, is taken
// against the system's 08:00:01.5: a difference of -1 s within half a second. Times carry
// their UTC offset.
TEST(JsonReport, HoldsTheFieldsScriptsRelyOn) {
    // Comparing the whole string also fixes the order of the keys and the newline at the end,
    // which a parsed comparison would let slip.
    EXPECT_EQ(JsonReport(Sample()),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":3574368000,\"datetime\":41372.333333333336,"
              "\"round_trip_delay_ms\":12,\"local\":\"2013-04-08T08:00:00+08:00\","
              "\"system\":\"2013-04-08T08:00:01.500+08:00\",\"difference_s\":-1.0,\"difference_error_s\":0.5}\n");
}

// The offset only labels the time and doesn't shift it: 41372.333333333336 stays 08:00:00 and
// gains +08:00. Passing 0.0 writes +00:00, whereas leaving the argument out, as in the tests
// above, writes no suffix. The offsets of -5.5 and 5.75 hours check the sign and the minutes.
TEST(IsoLocal, CarriesTheZoneOffset) {
    EXPECT_EQ(IsoLocal(41372.333333333336, false, 1.0 / 3.0), "2013-04-08T08:00:00+08:00");
    EXPECT_EQ(IsoLocal(41372.0, true, -5.5 / 24.0), "2013-04-08T00:00:00.000-05:30");
    EXPECT_EQ(IsoLocal(41372.0, false, 0.0), "2013-04-08T00:00:00+00:00");
    EXPECT_EQ(IsoLocal(41372.0, false, 5.75 / 24.0), "2013-04-08T00:00:00+05:45");
}

// Every number reads back as the very double it was made from, and every host text,
// whatever its bytes, gives a line that a JSON reader takes.
TEST(JsonReport, IsValidJsonWithExactNumbers) {
    // The count stays at Sample's non-zero value, because a report with a count of 0 has no
    // datetime to read back.
    for (const double v : {41372.333333333336, 24857.134814814814, 49712.26961805556, 2.0, -0.1}) {
        QueryReport r = Sample();
        r.datetime = v;
        r.system = 40000.0;
        r.host = "bad\xff\xfe host\x80";
        // The parse is a check in itself: nlohmann::json throws on malformed JSON and on invalid
        // UTF-8, which fails the test.
        const auto j = nlohmann::json::parse(JsonReport(r));
        // Exact equality is meant here. A number written with too few digits would read back as a
        // neighbouring double and fail.
        EXPECT_EQ(j["datetime"].get<double>(), v);
        EXPECT_EQ(j["host"].get<std::string>(), "bad\xef\xbf\xbd\xef\xbf\xbd host\xef\xbf\xbd");
    }
    // C0 AF is an overlong spelling of "/", which UTF-8 forbids, so the host has to be repaired
    // before a reader accepts the line.
    const FailureReport f = Failed("\xc0\xaf", 37, FailureCause::NoSuchHost, "EIdSocketError",
                                   "Socket Error # 11001\r\nHost not found.", 11001);
    const auto j = nlohmann::json::parse(JsonFailure(f));
    EXPECT_EQ(j["last_error"], 11001);
    EXPECT_EQ(j["cause"], "no-such-host");
}

// For a count of 0 the keys built from the time (datetime, local, system and the differences) are
// left out, and cause and message take their place. The round trip delay stays, since an answer
// did arrive.
TEST(JsonReport, ZeroCountIsNoTimeRatherThanADate) {
    QueryReport r = Sample();
    r.count = 0;
    r.datetime = 0.0;
    EXPECT_EQ(JsonReport(r),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":0,\"round_trip_delay_ms\":12,\"cause\":\"no-time\","
              "\"message\":\"the server sent no time (a count of 0)\"}\n");
    // A datetime of 0.0 would print as 1899-12-30, so finding that year means the empty time was
    // formatted as a date.
    EXPECT_EQ(LongReport(r).find("1899"), std::string::npos);
    EXPECT_EQ(TextLine(r), "127.0.0.1:3737: the server sent no time (a count of 0)\n");
}

// One line per host, the server spelled HOST:PORT as in every other report.
TEST(TextLine, IsOneLineThatStartsWithTheEndpoint) {
    EXPECT_EQ(TextLine(Sample()),
              "127.0.0.1:3737: 2013-04-08T08:00:00+08:00, difference -1.000 s within 0.500 s, count 3574368000, "
              "round trip delay 12 ms\n");
    QueryReport v6 = Sample();
    v6.host = "::1";
    // The brackets keep the colons of an IPv6 address apart from the port. Searching backwards
    // from position 0 can match only at the start, so a result of 0 means "starts with".
    EXPECT_EQ(TextLine(v6).rfind("[::1]:3737: 2013-04-08T08:00:00+08:00, ", 0), 0u) << TextLine(v6);
}

// The SNTP counterpart of Sample, which selects the SntpReport overloads of the report functions.
// Both times are the same midnight and zoneOffset isn't set, so the +1.500 ms shown comes from
// offsetNs and not from subtracting the two times.
SntpReport SntpSample() {
    SntpReport r;
    r.host = "::1";
    r.port = 123;
    r.result.server = "[::1]:123";
    r.result.offsetNs = 1'500'000;
    r.result.delayNs = 400'000;
    // A power of two in seconds: 2^-20 s is about 0.000954 ms, one of the terms of the interval
    // checked below.
    r.result.precisionLog2 = -20;
    r.result.stratum = 2;
    r.result.reference = "";
    r.networkTime = 41372.0;
    r.system = 41372.0;
    return r;
}

// The interval is the one rule's (sources::OffsetOf): RFC 5905's root distance and the
// one-sample allowance, not half the delay alone. An empty reference reads as none.
TEST(TextLine, SntpCarriesTheIntervalOfTheOneRule) {
    const SntpReport r = SntpSample();
    // Half of MINDISP (5 ms, above half the 0.4 ms delay), the server's 2^-20 s (0.000954 ms)
    // and our 0.001 ms precision, 15 ppm of the delay (0.000006 ms), and the 5 ms allowance.
    EXPECT_EQ(TextLine(r),
              "[::1]:123: 2013-04-08T00:00:00.000+00:00, offset +1.500 ms within 10.002 ms, delay 0.400 ms, "
              "stratum 2\n");
    const std::string text = LongReport(r);
    EXPECT_NE(text.find("Server:       [::1]:123, SNTP\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Offset:       +1.500 ms (network minus system), within 10.002 ms\n"), std::string::npos)
        << text;
    // The search stops before the precision's value, so how that number is written is left open.
    EXPECT_NE(text.find("stratum 2, leap 0, no reference, precision "), std::string::npos) << text;
    // The terms add up as 5 + 0.000954 + 0.001 + 0.000006 + 5 = 10.00196 ms. The text rounds this
    // to 10.002, while JSON keeps the further digits.
    EXPECT_EQ(nlohmann::json::parse(JsonReport(r))["offset_error_ms"].get<double>(), 10.00196);
}

// Looks for single lines instead of comparing the whole report, so lines may be added without
// breaking it. The padding after each label is part of what is checked.
TEST(LongReport, ShowsBothTimesAndTheirDifference) {
    const std::string text = LongReport(Sample());
    EXPECT_NE(text.find("Server:       127.0.0.1:3737, Time Protocol\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Network time: 2013-04-08T08:00:00+08:00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("System time:  2013-04-08T08:00:01.500+08:00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Difference:   -1.000 s, within 0.500 s"), std::string::npos) << text;
}

// A count of 100 after the wrap of 2036-02-07 06:28:16 UTC, read with our clock at 06:30:00.
// datetime stays DateTime's value, the count's era 0 (1900-01-01 00:01:40 UTC); what is shown
// reads it in the era nearest our clock, as the sync does: 06:29:56 UTC, 14:29:56 at 8 h east.
QueryReport AfterTheWrap() {
    QueryReport r = Sample();
    r.count = 100;
    r.roundTripDelayMs = 0;
    r.zoneOffset = 1.0 / 3.0;
    // Day 2.0 is 1900-01-01, so this is 100 s into the count's first era, moved to local time.
    r.datetime = 2.0 + 100.0 / 86400.0 + r.zoneOffset;
    r.receivedUnixNs = 2'085'978'600LL * 1'000'000'000;  // 2036-02-07 06:30:00 UTC
    // The 10 ms exchange puts its middle 5 ms before the moment of receipt, which shows in the
    // expected difference.
    r.exchangeNs = 10'000'000;
    // 14:30 local on 2036-02-07 is 06:30 UTC at 8 h east, the same instant as receivedUnixNs. If
    // one is changed, the other has to follow.
    r.system = 49712.0 + (14.0 * 3600 + 30 * 60) / 86400.0;
    return r;
}

TEST(JsonReport, ACountAfterThe2036WrapShowsTheDateOfTheEraNearOurClock) {
    const QueryReport r = AfterTheWrap();
    const auto j = nlohmann::json::parse(JsonReport(r));
    EXPECT_EQ(j["local"], "2036-02-07T14:29:56+08:00");
    // The raw field keeps the 1900 date although local shows 2036, so the two keys differ by a
    // whole era on purpose here.
    EXPECT_EQ(j["datetime"].get<double>(), r.datetime);
    // The count names 06:29:56, taken at its middle, 56.5 s. The middle of the exchange is
    // 06:29:59.995, and 56.5 - 59.995 = -3.495 s.
    EXPECT_EQ(j["difference_s"].get<double>(), -3.495);
    EXPECT_EQ(TextLine(r).rfind("127.0.0.1:3737: 2036-02-07T14:29:56+08:00, difference -3.495 s", 0), 0u)
        << TextLine(r);
    EXPECT_NE(LongReport(r).find("Network time: 2036-02-07T14:29:56+08:00\n"), std::string::npos) << LongReport(r);
}

// Text says where and why as a Linux tool would; JSON carries the cause as a word, the
// same words on one line, and the code.
TEST(Failure, TextNamesTheEndpointAndJsonCarriesCauseMessageAndCode) {
    const FailureReport f =
        Failed("h", 37, FailureCause::Refused, "EIdSocketError", "Socket Error # 10061\r\nConnection refused.", 10061);
    // The words come from the cause and the number from lastError; the two-line message in the
    // report isn't copied out.
    EXPECT_EQ(TextFailure(f), "h:37: connection refused (socket error 10061)\n");
    EXPECT_EQ(JsonFailure(f),
              "{\"host\":\"h\",\"port\":37,\"cause\":\"refused\",\"message\":\"connection refused (socket error "
              "10061)\",\"last_error\":10061}\n");
    // With neither message nor code, the cause alone has to supply the words, and last_error is
    // absent.
    const FailureReport empty = Failed("h", 37, FailureCause::NoAddress, "EIdHostRequired", "");
    EXPECT_EQ(TextFailure(empty), "h:37: no host given\n");
    EXPECT_EQ(JsonFailure(empty),
              "{\"host\":\"h\",\"port\":37,\"cause\":\"no-address\",\"message\":\"no host given\"}\n");
    // The kiss code picks the sentence: RATE becomes a request to slow down, and the message given
    // here doesn't appear. The code is also carried under a key of its own, so a script needn't
    // search the sentence for it.
    const FailureReport kiss =
        Failed("h", 123, FailureCause::KissOfDeath, "ESntpKissOfDeath", "The time server...", std::nullopt, "RATE");
    EXPECT_EQ(JsonFailure(kiss),
              "{\"host\":\"h\",\"port\":123,\"cause\":\"kiss-o-death\",\"message\":\"the server asks us to slow "
              "down (kiss-o'-death RATE)\",\"kiss_code\":\"RATE\"}\n");
    const FailureReport certificate = Failed("h", 4460, FailureCause::Certificate, "ENtsCertificate",
                                             "The certificate.", std::nullopt, "", "expired");
    EXPECT_EQ(nlohmann::json::parse(JsonFailure(certificate))["detail"], "expired");
}

// The fixed list the manual page documents: one word per cause.
TEST(CauseWord, IsTheDocumentedList) {
    const std::pair<FailureCause, const char*> rows[] = {
        {FailureCause::NoAddress, "no-address"},
        {FailureCause::BadAddress, "bad-address"},
        {FailureCause::NoSuchHost, "no-such-host"},
        {FailureCause::NameLookupFailed, "name-lookup-failed"},
        {FailureCause::Refused, "refused"},
        {FailureCause::NoAnswer, "no-answer"},
        {FailureCause::Unreachable, "unreachable"},
        {FailureCause::KissOfDeath, "kiss-o-death"},
        {FailureCause::NotSynchronised, "not-synchronised"},
        {FailureCause::NoTime, "no-time"},
        {FailureCause::BadAnswer, "bad-answer"},
        {FailureCause::NotAuthenticated, "not-authenticated"},
        {FailureCause::Certificate, "certificate"},
        {FailureCause::KeyExchange, "key-exchange"},
        {FailureCause::NoZone, "no-zone"},
        {FailureCause::NoResources, "no-resources"},
        {FailureCause::Other, "other"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const auto& [cause, word] : rows) EXPECT_STREQ(CauseWord(cause), word);
    // The overload for a clock that wasn't set. It shares no-time, no-answer and not-authenticated
    // with the causes above, but Outcome::Refused reads system-refused where FailureCause::Refused
    // reads refused, so a script can tell the system's refusal from a server's.
    const std::pair<clocksync::Outcome, const char*> notSet[] = {
        {clocksync::Outcome::NotAttempted, "no-time"},
        {clocksync::Outcome::NoRight, "no-right"},
        {clocksync::Outcome::AutomaticSyncOn, "automatic-sync"},
        {clocksync::Outcome::Refused, "system-refused"},
        {clocksync::Outcome::ServiceDidNotAnswer, "service-no-answer"},
        {clocksync::Outcome::ServiceAnswerNotUnderstood, "service-bad-answer"},
        {clocksync::Outcome::BeyondBound, "bound"},
        {clocksync::Outcome::BeforeBuildDay, "before-build"},
        {clocksync::Outcome::NoMajority, "no-majority"},
        {clocksync::Outcome::NoAnswer, "no-answer"},
        {clocksync::Outcome::NotAuthenticated, "not-authenticated"},
    };
    for (const auto& [outcome, word] : notSet) EXPECT_STREQ(CauseWord(outcome), word);
}

TEST(Sync, ReportsTheReasonWhenTheClockWasNotSet) {
    // The last value is the clock after the attempt as a day count: 2.0 is 1900-01-01, far from
    // Sample's system time, so a report that mixed up system and system_after would fail.
    SyncReport s{Sample(), false, "no-right", "no right to change the system time", 2.0};
    EXPECT_EQ(TextSync(s), "System clock not set: no right to change the system time\n");
    // What the server sent (system as it was read with the answer), then what was done,
    // and the clock after the attempt apart.
    EXPECT_EQ(JsonSync(s),
              "{\"host\":\"127.0.0.1\",\"port\":3737,\"count\":3574368000,\"datetime\":41372.333333333336,"
              "\"round_trip_delay_ms\":12,\"local\":\"2013-04-08T08:00:00+08:00\","
              "\"system\":\"2013-04-08T08:00:01.500+08:00\",\"difference_s\":-1.0,\"difference_error_s\":0.5,"
              "\"synced\":false,\"cause\":\"no-right\",\"reason\":\"no right to change the system time\","
              "\"system_after\":\"1900-01-01T00:00:00.000+08:00\"}\n");
}

// Several servers' votes in words: the names counted under another, the answers left out
// unauthenticated, and equal groups.
sources::Measurement Voter(const std::string& host, std::int64_t offsetNs, const std::string& peer,
                           sources::ServerProtocol protocol = sources::ServerProtocol::Sntp) {
    // One usable answer for the vote. The peer is the address that answered: voters with different
    // hosts but the same peer count as one server.
    sources::Measurement m;
    m.host = host;
    m.port = 123;
    m.protocol = protocol;
    m.peer = peer;
    // The ntp part is optional and has to be created before its fields are written.
    m.ntp.emplace();
    m.ntp->result.offsetNs = offsetNs;
    m.ntp->result.delayNs = 1'000'000;
    // Only an Nts voter counts as authenticated; the protocol argument decides it, so a test can't
    // set the two apart.
    m.ntp->authenticated = protocol == sources::ServerProtocol::Nts;
    return m;
}

// Plans a synchronisation from given answers without carrying it out. A plan without a change
// passes on its reason as the outcome; otherwise Outcome::Set only says that a change was planned.
clocksync::SyncResult Planned(const std::vector<sources::Measurement>& measurements, bool requireAuth = false) {
    clocksync::Policy policy;
    policy.requireAuth = requireAuth;
    clocksync::SyncResult r;
    r.plan = clocksync::PlanSync(measurements, policy);
    r.outcome = r.plan.change.kind == clocksync::Change::Kind::None ? r.plan.change.whyNone : clocksync::Outcome::Set;
    return r;
}

TEST(SyncVotes, SayWhichNamesCountedOnceWhatWasLeftOutAndWhenGroupsTie) {
    constexpr std::int64_t kHour = 3'600'000'000'000;
    cli::Options o;
    // a and b are 1 ms apart and c and d share an offset one hour away, which makes two groups of
    // two. Neither is larger, so no group may win.
    clocksync::SyncResult r = Planned({Voter("a", 0, "10.0.0.1:123"), Voter("b", 1'000'000, "10.0.0.2:123"),
                                       Voter("c", kHour, "10.0.0.3:123"), Voter("d", kHour, "10.0.0.4:123")});
    EXPECT_EQ(r.outcome, clocksync::Outcome::NoMajority);
    EXPECT_EQ(NotSetReason(r, o),
              "the servers asked split into 2 equal groups of 2 that do not agree with each other on the time; no "
              "group outnumbers the others");
    EXPECT_EQ(nlohmann::json::parse(JsonCombinedSync(r, o, 2.0, 0.0))["groups"], 2);

    r = Planned({Voter("127.0.0.1", 900'000'000'000, "127.0.0.1:123"),
                 Voter("localhost", 900'000'000'000, "127.0.0.1:123"), Voter("h", 0, "10.0.0.9:123")});
    EXPECT_EQ(TextVotes(r),
              "Agreeing: 0 of 2; falsetickers, left out: 127.0.0.1:123 (offset +900.000 s), h:123 (offset +0.000 s); "
              "counted once: localhost:123 is the same server as 127.0.0.1:123\n");
    EXPECT_EQ(NotSetReason(r, o), "only 0 of the 2 distinct servers asked agree on the time; a majority (2) is needed");

    // n at +2 ms and a at 0 agree against b at +900 s, and two of three is a majority. Without the
    // requirement, authenticated and plain answers vote together.
    r = Planned({Voter("n", 2'000'000, "10.0.0.5:123", sources::ServerProtocol::Nts), Voter("a", 0, "10.0.0.1:123"),
                 Voter("b", 900'000'000'000, "10.0.0.2:123")});
    EXPECT_EQ(r.outcome, clocksync::Outcome::Set);
    EXPECT_EQ(TextVotes(r),
              "Agreeing: 2 of 3 (n:123 (authenticated), a:123); falsetickers, left out: b:123 (offset +900.000 s)\n");

    o.requireAuth = true;
    // The flag is given twice because the plan reads it from the policy, while NotSetReason is
    // handed the options. The two servers agree exactly, yet neither may vote, so the outcome is
    // the missing authentication and not a missing majority.
    r = Planned({Voter("a", 0, "10.0.0.1:123"), Voter("b", 0, "10.0.0.2:123")}, true);
    EXPECT_EQ(r.outcome, clocksync::Outcome::NotAuthenticated);
    EXPECT_EQ(TextVotes(r),
              "Agreeing: 0 of 2; not authenticated, left out: a:123 (offset +0.000 s), b:123 (offset +0.000 s)\n");
    EXPECT_EQ(NotSetReason(r, o), "no server gave an authenticated (NTS) answer, and --require-auth takes those only");
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The line is a std::string because some rows put it together at run time from SystemWords.
struct ReasonCase {
    const char* name;
    FailureReport failure;
    std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReasonCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class FailureReasons : public ::testing::TestWithParam<ReasonCase> {};

// Each kind of failure in a few words, with the endpoint; a host's control characters are
// escaped, never printed raw.
TEST_P(FailureReasons, ReadLikeALinuxTool) { EXPECT_EQ(TextFailure(GetParam().failure), GetParam().line); }

// The rows cover the different sources of the words. A known code gets its own phrase, so 10060
// reads as a connection timed out although its cause is NoAnswer, while an unknown one leaves just
// "socket error 99". Where the message itself is used, its first letter is lowered and the final
// full stop dropped. Resolver failures are compared with SystemWords because that text differs
// between systems. The last row's host holds an escape character and a newline, which appear as
// \x1B and \x0A, so the report stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureReasons,
    ::testing::Values(
        ReasonCase{"Refused",
                   Failed("127.0.0.1", 37, FailureCause::Refused, "EIdSocketError",
                          "Socket Error # 10061\r\nConnection refused.", 10061),
                   "127.0.0.1:37: connection refused (socket error 10061)\n"},
        // The resolver's own words, as rdate and sntp print them.
        ReasonCase{"HostNotFound",
                   Failed("no.such", 37, FailureCause::NoSuchHost, "EIdSocketError",
                          "Socket Error # 11001\r\nHost not found.", 11001),
                   "no.such:37: " + SystemWords(11001) + " (socket error 11001)\n"},
        ReasonCase{"NoNameServer",
                   Failed("some.name", 37, FailureCause::NameLookupFailed, "EIdSocketError",
                          "Socket Error # 11002\r\nNon-authoritative host not found.", 11002),
                   "some.name:37: " + SystemWords(11002) + " (socket error 11002)\n"},
        ReasonCase{"UnknownCode", Failed("h", 37, FailureCause::Other, "EIdSocketError", "Socket Error # 99", 99),
                   "h:37: socket error 99\n"},
        ReasonCase{"Silent", Failed("::1", 123, FailureCause::NoAnswer, "EIdReadTimeout", "Read timed out."),
                   "[::1]:123: no answer (read timed out)\n"},
        ReasonCase{"ConnectTimedOut",
                   Failed("h", 37, FailureCause::NoAnswer, "EIdSocketError", "Socket Error # 10060", 10060),
                   "h:37: connection timed out (socket error 10060)\n"},
        ReasonCase{"ClosedEarly",
                   Failed("h", 37, FailureCause::NoTime, "EIdConnClosedGracefully", "Connection Closed Gracefully."),
                   "h:37: the server closed the connection without sending the time\n"},
        ReasonCase{"Kiss", Failed("h", 123, FailureCause::KissOfDeath, "ESntpKissOfDeath", "...", std::nullopt, "RATE"),
                   "h:123: the server asks us to slow down (kiss-o'-death RATE)\n"},
        ReasonCase{"KissInit",
                   Failed("h", 123, FailureCause::KissOfDeath, "ESntpKissOfDeath", "...", std::nullopt, "INIT"),
                   "h:123: the server has not synchronised its clock yet (kiss-o'-death INIT)\n"},
        ReasonCase{"KissOfAnotherCode",
                   Failed("h", 123, FailureCause::KissOfDeath, "ESntpKissOfDeath", "...", std::nullopt, "XMPL"),
                   "h:123: the server sent the kiss-o'-death code XMPL\n"},
        ReasonCase{"NotSynchronised",
                   Failed("h", 123, FailureCause::NotSynchronised, "ESntpNotSynchronised",
                          "The time server's clock is not synchronised (leap indicator 3)."),
                   "h:123: the time server's clock is not synchronised (leap indicator 3)\n"},
        ReasonCase{"BadAnswer",
                   Failed("h", 123, FailureCause::BadAnswer, "ESntpBadAnswer", "The answer carries no receive time."),
                   "h:123: the answer carries no receive time\n"},
        ReasonCase{"Certificate",
                   Failed("h", 4460, FailureCause::Certificate, "ENtsCertificate",
                          "The certificate of h has expired by this computer's clock; a clock that is badly wrong "
                          "shows this way.",
                          std::nullopt, "", "expired"),
                   "h:4460: the certificate of h has expired by this computer's clock; a clock that "
                   "is badly wrong shows this way\n"},
        ReasonCase{"NoZone", Failed("h", 37, FailureCause::NoZone, "EIdFailedToRetreiveTimeZoneInfo", ""),
                   "h:37: the time zone could not be read\n"},
        ReasonCase{"EscapedHost",
                   Failed("h\x1b[2J\nforged", 37, FailureCause::NoAnswer, "EIdReadTimeout", "Read timed out."),
                   "h\\x1B[2J\\x0Aforged:37: no answer (read timed out)\n"}),
    [](const ::testing::TestParamInfo<ReasonCase>& i) { return std::string(i.param.name); });

}  // namespace
