/*
 * Feeds hand-built query outcomes to the metrics writer and compares the text it returns, then
 * checks the function that puts such text on disk. Two builders make the outcomes, one a server
 * that answered and one a server that refused, so no network is needed. The first test pins the
 * complete output of one of each. The second looks only at label escaping and at a server given
 * twice. The last works in a folder of its own under the system's temporary directory and removes
 * it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Metrics.h"

using namespace cli;

namespace {

// Fills in the SNTP reading as well as the outcome's own fields, since the families for offset,
// error bound, delay and stratum take their values from a reading. The delay is fixed at 2 ms,
// which the expected text shows as 0.002.
HostOutcome Sntp(const std::string& host, std::int64_t offsetNs) {
    HostOutcome o;
    o.host = host;
    o.port = 123;
    o.protocol = sources::ServerProtocol::Sntp;
    o.seconds = 0.5;
    sources::SntpReading r;
    r.host = host;
    r.port = 123;
    r.result.offsetNs = offsetNs;
    r.result.delayNs = 2'000'000;
    r.result.stratum = 1;
    o.ntp = r;
    return o;
}

// Leaves every reading unset and gives only a cause, so such an outcome appears in the up,
// duration and failure families and in no other.
HostOutcome Refused(const std::string& host, std::uint16_t port, sources::ServerProtocol protocol) {
    HostOutcome o;
    o.host = host;
    o.port = port;
    o.protocol = protocol;
    o.seconds = 0.25;
    o.failure.cause = sources::FailureCause::Refused;
    return o;
}

// Every family with its metadata before its samples, labelled by server and protocol, a
// failure's cause as a label, and "# EOF" last.
TEST(MetricsText, IsOpenMetricsWithEachFamilyTogether) {
    // One success and one failure together show which families skip a server. The IPv6 host also
    // shows the brackets that keep its colons apart from the port: ::1 and 37 become [::1]:37.
    const std::string text =
        MetricsText({Sntp("127.0.0.1", 1'500'000'000), Refused("::1", 37, sources::ServerProtocol::TimeProtocol)});
    // Comparing the complete text pins the order of families and samples and the number format
    // too: 1'500'000'000 ns is written as 1.5. The expected error bound is much more than half the
    // 2 ms delay, so it is not derived from the delay alone.
    EXPECT_EQ(text,
              "# HELP sarnovik_up 1 when the server gave a usable time, 0 when it did not.\n"
              "# TYPE sarnovik_up gauge\n"
              "sarnovik_up{server=\"127.0.0.1:123\",protocol=\"sntp\"} 1\n"
              "sarnovik_up{server=\"[::1]:37\",protocol=\"time-tcp\"} 0\n"
              "# HELP sarnovik_offset_seconds The server's clock minus this computer's: the middle of the interval "
              "the true offset lies in.\n"
              "# TYPE sarnovik_offset_seconds gauge\n"
              "# UNIT sarnovik_offset_seconds seconds\n"
              "sarnovik_offset_seconds{server=\"127.0.0.1:123\",protocol=\"sntp\"} 1.5\n"
              "# HELP sarnovik_error_bound_seconds The true offset lies within this many seconds of "
              "sarnovik_offset_seconds, either way.\n"
              "# TYPE sarnovik_error_bound_seconds gauge\n"
              "# UNIT sarnovik_error_bound_seconds seconds\n"
              "sarnovik_error_bound_seconds{server=\"127.0.0.1:123\",protocol=\"sntp\"} 1.01000103\n"
              "# HELP sarnovik_delay_seconds The round trip: SNTP's delay less the server's own time; the Time "
              "Protocol's whole exchange.\n"
              "# TYPE sarnovik_delay_seconds gauge\n"
              "# UNIT sarnovik_delay_seconds seconds\n"
              "sarnovik_delay_seconds{server=\"127.0.0.1:123\",protocol=\"sntp\"} 0.002\n"
              "# HELP sarnovik_stratum The server's distance from a reference clock (SNTP, NTS).\n"
              "# TYPE sarnovik_stratum gauge\n"
              "sarnovik_stratum{server=\"127.0.0.1:123\",protocol=\"sntp\"} 1\n"
              "# HELP sarnovik_authenticated 1 when the answer was authenticated (NTS), else 0.\n"
              "# TYPE sarnovik_authenticated gauge\n"
              "sarnovik_authenticated{server=\"127.0.0.1:123\",protocol=\"sntp\"} 0\n"
              "# HELP sarnovik_query_duration_seconds The whole query, from the look-up to the close.\n"
              "# TYPE sarnovik_query_duration_seconds gauge\n"
              "# UNIT sarnovik_query_duration_seconds seconds\n"
              "sarnovik_query_duration_seconds{server=\"127.0.0.1:123\",protocol=\"sntp\"} 0.5\n"
              "sarnovik_query_duration_seconds{server=\"[::1]:37\",protocol=\"time-tcp\"} 0.25\n"
              "# HELP sarnovik_failure 1 for a server that gave no usable time, with why as its cause label.\n"
              "# TYPE sarnovik_failure gauge\n"
              "sarnovik_failure{server=\"[::1]:37\",protocol=\"time-tcp\",cause=\"refused\"} 1\n"
              "# EOF\n");
}

// A host text cannot break a label: quotes and backslashes escaped, control characters
// and bytes that are not UTF-8 written as \xNN first. A server given twice is one series.
TEST(MetricsText, EscapesLabelsAndShowsEachSeriesOnce) {
    const std::string text = MetricsText(
        {Refused("a\"b\\c\n\xff", 37, sources::ServerProtocol::TimeProtocolUdp), Sntp("h", 0), Sntp("h", 5)});
    // Two passes show here. The first doubles the backslash and writes the newline as \x0A and the
    // byte as \xFF; the second doubles every backslash again and puts one before the quote. One
    // backslash in the host therefore ends as four, and the newline as \\x0A.
    EXPECT_NE(text.find("sarnovik_up{server=\"a\\\"b\\\\\\\\c\\\\x0A\\\\xFF:37\",protocol=\"time-udp\"} 0\n"),
              std::string::npos)
        << text;
    std::istringstream lines(text);
    int seriesOfH = 0;
    for (std::string line; std::getline(lines, line);) {
        // A match at position 0 counts sample lines only, not the HELP line that also names this
        // family. The value is left out of the prefix because the two readings differ (0 and 5
        // ns), so a second sample would be counted whatever it held.
        if (line.rfind("sarnovik_offset_seconds{server=\"h:123\"", 0) == 0) ++seriesOfH;
    }
    EXPECT_EQ(seriesOfH, 1) << text;
}

// The file is replaced at once, readable by every user, with nothing left beside it; a
// folder that does not exist gives the reason and leaves nothing.
TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNothingBeside) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sarnovik-metrics-test";
    // A run that stopped at an ASSERT leaves its folder behind, and an old file there would spoil
    // the listing below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "sarnovik.prom").string();
    // An empty string means success. The first write creates the file, so that the second has
    // something to replace.
    ASSERT_EQ(WriteFileAtomically(path, "old\n"), "");
    ASSERT_EQ(WriteFileAtomically(path, "new\n# EOF\n"), "");
    {
        std::ifstream in(path);
        std::stringstream read;
        read << in.rdbuf();
        EXPECT_EQ(read.str(), "new\n# EOF\n");
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A temporary file left by either write would appear as a second name and fail this.
    EXPECT_EQ(names, std::vector<std::string>{"sarnovik.prom"});
    const auto perms = std::filesystem::status(path).permissions();
    // The masked bit is compared with none because perms is a scoped enum and does not convert to
    // bool.
    EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
    const std::string why = WriteFileAtomically((folder / "no-such-folder" / "x.prom").string(), "x");
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    std::filesystem::remove_all(folder);
}

}  // namespace
