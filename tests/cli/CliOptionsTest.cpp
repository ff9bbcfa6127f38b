/*
 * Checks how the command line's words become options, addresses or a usage error. ParseOptions
 * gets the words without the program's name and returns a result: options when the line is sound,
 * otherwise an error text, with flags beside them that say which mode and protocol were asked for.
 * Three tables drive the parameterised tests: lines that must parse, lines that must be refused,
 * and ways of writing a HOST with the address cli::AddressOf makes of them. The single tests after
 * them cover defaults, limits and results the tables have no column for. Each case parses its own
 * words, so no order between the tests matters.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

using cli::Mode;
using cli::ParseOptions;

namespace {

// One accepted command line and the option values it must give. Rows are filled by position, and
// port and timeout are both plain integers: swapped by mistake, 37 and 2500 would still compile.
// An option without a column here, such as the thresholds or the sample count, needs a test of its
// own.
struct GoodCase {
    // Becomes the end of the test's name through the lambda that closes the table. GoogleTest
    // wants such names unique within the table and made of letters and digits, so no blanks or
    // dashes.
    const char* name;
    std::vector<std::string> args;
    // In the order they will be asked, which is not always the order typed: a host given with -H
    // goes first, so "b -H a" gives a, b.
    std::vector<std::string> hosts;
    std::uint16_t port;
    // Milliseconds. 0 and -1 are both accepted values; -5 is refused in the other table.
    std::int32_t timeout;
    // Compared exactly, not within a margin. 2908753.9 has no exact binary form, so its row passes
    // only if the parser rounds the text to the same double as the compiler does the literal.
    double baseDate;
    Mode mode;
    // True for JSON output alone; false stands for any other output form, so a row cannot tell
    // those apart. OutputForms does.
    bool json;
};

// Empty, because the rows carry all the state. It is the name that ties the TEST_P body to its
// table; the other suites can use the prefix "Table" too, since the suite's name is part of the
// full test name.
class ParsesGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParsesGood, Options) {
    const GoodCase& c = GetParam();
    const auto r = ParseOptions(c.args);
    // Must be an ASSERT: the lines below dereference the options, which a refused line does not
    // have. The parser's own message is printed to show why it refused.
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->hosts, c.hosts);
    EXPECT_EQ(r.options->port, c.port);
    EXPECT_EQ(r.options->timeoutMs, c.timeout);
    EXPECT_EQ(r.options->baseDate, c.baseDate);
    EXPECT_EQ(r.options->mode, c.mode);
    EXPECT_EQ(r.options->output == cli::Output::Json, c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsesGood,
    ::testing::Values(
        GoodCase{"Defaults", {"127.0.0.1"}, {"127.0.0.1"}, 37, 2500, 2.0, Mode::Print, false},
        GoodCase{"ShortPortAndSync", {"-o", "3737", "-s", "h"}, {"h"}, 3737, 2500, 2.0, Mode::Sync, false},
        GoodCase{"LongForms",
                 {"--port=1", "--timeout", "0", "--base-date=2.75", "--json", "h"},
                 {"h"},
                 1,
                 0,
                 2.75,
                 Mode::Print,
                 true},
        GoodCase{"PrintIsAccepted", {"-p", "h", "--print"}, {"h"}, 37, 2500, 2.0, Mode::Print, false},
        GoodCase{"NegativeTimeoutAndBaseDate",
                 {"--timeout", "-1", "--base-date", "-1.5", "h"},
                 {"h"},
                 37,
                 -1,
                 -1.5,
                 Mode::Print,
                 false},
        GoodCase{"BlanksInTheHostAreKept", {" 127.0.0.1 "}, {" 127.0.0.1 "}, 37, 2500, 2.0, Mode::Print, false},
        GoodCase{"DashDashEndsOptions", {"--", "-odd-host"}, {"-odd-host"}, 37, 2500, 2.0, Mode::Print, false},
        // rdate's habits: clustered flags, a value attached to its letter, -p beside -s.
        GoodCase{"ClusteredPrintAndSync", {"-ps", "h"}, {"h"}, 37, 2500, 2.0, Mode::Sync, false},
        GoodCase{"AttachedPort", {"-o37", "h"}, {"h"}, 37, 2500, 2.0, Mode::Print, false},
        GoodCase{"ClusterEndingInAValue", {"-po3737", "h"}, {"h"}, 3737, 2500, 2.0, Mode::Print, false},
        GoodCase{"OptionsAfterTheHost", {"h", "--json", "-o", "9"}, {"h"}, 9, 2500, 2.0, Mode::Print, true},
        GoodCase{"SeveralHostsInOrder", {"b", "a", "-o", "5", "c"}, {"b", "a", "c"}, 5, 2500, 2.0, Mode::Print, false},
        GoodCase{
            "CheckWithFractions", {"--check", "-w0.5", "-c", "1.25", "h"}, {"h"}, 37, 2500, 2.0, Mode::Check, false},
        GoodCase{
            "DottedWithThreeDigitZeros", {"010.001.000.009"}, {"010.001.000.009"}, 37, 2500, 2.0, Mode::Print, false},
        GoodCase{"LatestBaseDate", {"--base-date", "2908753.9", "h"}, {"h"}, 37, 2500, 2908753.9, Mode::Print, false},
        // Several servers to set the clock from: their majority decides.
        GoodCase{"SyncOfSeveralHosts", {"-s", "a", "b", "c"}, {"a", "b", "c"}, 37, 2500, 2.0, Mode::Sync, false},
        GoodCase{"AddressFormsAsHosts",
                 {"127.0.0.1:3737", "[::1]:37", "ntp://h"},
                 {"127.0.0.1:3737", "[::1]:37", "ntp://h"},
                 37,
                 2500,
                 2.0,
                 Mode::Print,
                 false},
        // Nagios' way of naming the host, before the other HOSTs.
        GoodCase{"HostOption", {"--check", "b", "-H", "a"}, {"a", "b"}, 37, 2500, 2.0, Mode::Check, false},
        GoodCase{"HostOptionAttached", {"-H127.0.0.1"}, {"127.0.0.1"}, 37, 2500, 2.0, Mode::Print, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused command line and a piece of the message it must give.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    // Looked for anywhere in the message, so a row can hold just the telling part and the rest of
    // the wording may change. Choose a piece that no other refusal would also give, or the row
    // passes for the wrong reason.
    const char* errorPart;
};

// A suite apart from ParsesGood, as its rows have a message where the others have option values.
class RefusesBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesBad, WithAUsageError) {
    const BadCase& c = GetParam();
    const auto r = ParseOptions(c.args);
    // A refused line leaves no options at all, not partly filled ones, so a caller cannot go on
    // with half a command line.
    EXPECT_FALSE(r.options);
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
}

// Limits are tried just outside their range: ports 0 and 65536, samples 0 and 9, and a timeout of
// 2147483648, one more than 32 signed bits hold. "--c" fits four long options, and the message
// lists them in a fixed order, so a new option starting with c changes that row. In "-pnx" p and n
// are known and the message names x alone. "-w 200" without -c is measured against the default
// critical threshold, 120. In the escape rows the doubled backslash is one backslash in the
// message: a newline must appear as the four characters \x0A, or the value would break the message
// into two lines.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusesBad,
    ::testing::Values(
        BadCase{"NoHost", {}, "no HOST"}, BadCase{"PortTooLarge", {"-o", "65536", "h"}, "bad port"},
        BadCase{"PortNegative", {"-o", "-1", "h"}, "bad port"},
        BadCase{"PortNotANumber", {"--port", "37x", "h"}, "bad port"},
        BadCase{"PortMissing", {"h", "-o"}, "-o needs a port"},
        BadCase{"PortZero", {"-o", "0", "h"}, "bad port: '0' (1 to 65535)"}, BadCase{"EmptyHost", {""}, "empty HOST"},
        BadCase{"OctalLookingHost", {"0127.0.0.1"}, "'0127.0.0.1' is not an IPv4 address"},
        BadCase{"BareNumberHost", {"a", "2130706433"}, "'2130706433' is not an IPv4 address"},
        BadCase{"TimeoutTooLarge", {"--timeout", "2147483648", "h"}, "bad timeout"},
        BadCase{"TimeoutFraction", {"--timeout", "1.5", "h"}, "bad timeout"},
        BadCase{"TimeoutNegative", {"--timeout", "-5", "h"}, "bad timeout: '-5'"},
        BadCase{"ConnectTimeoutNegative", {"--connect-timeout=-1", "h"}, "bad connect timeout"},
        BadCase{"TimeoutMissing", {"h", "--timeout"}, "--timeout needs milliseconds"},
        BadCase{"BaseDateNotFinite", {"--base-date", "inf", "h"}, "bad base date"},
        BadCase{"BaseDateNaN", {"--base-date", "nan", "h"}, "bad base date"},
        BadCase{"BaseDateOffTheCalendar", {"--base-date", "1e300", "h"}, "bad base date"},
        BadCase{"BaseDateJustTooLate", {"--base-date", "2908754", "h"}, "bad base date"},
        BadCase{"BaseDateJustTooEarly", {"--base-date", "-693593", "h"}, "bad base date"},
        BadCase{"UnknownOption", {"-t", "5", "h"}, "unknown option: -t"},
        BadCase{"UnknownInACluster", {"-pnx", "h"}, "unknown option: -x"},
        BadCase{"UnknownLongOption", {"--bogus=1", "h"}, "unknown option: --bogus"},
        BadCase{"AmbiguousAbbreviation",
                {"--c", "1", "h"},
                "ambiguous option: --c (--connect-timeout, --check, --critical, --ca-file)"},
        BadCase{"FlagWithValue", {"--json=yes", "h"}, "--json takes no value"},
        BadCase{"MaxStepWithoutSync", {"--max-step", "10", "h"}, "--max-step is for --sync only"},
        BadCase{"MaxStepNegative", {"-s", "--max-step", "-1", "h"}, "bad step bound: '-1'"},
        BadCase{"MaxStepFraction", {"-s", "--max-step=0.5", "h"}, "bad step bound"},
        BadCase{"SamplesWithoutSync", {"-n", "--samples", "3", "h"}, "--samples is for --sync only"},
        BadCase{"SamplesNone", {"-s", "--samples=0", "h"}, "bad sample count: '0' (1 to 8 requests"},
        BadCase{"SamplesBeyondEight", {"-s", "--samples", "9", "h"}, "bad sample count: '9'"},
        BadCase{"SamplesMissing", {"-s", "h", "--samples"}, "--samples needs a number of requests"},
        BadCase{"StateFileWithoutSync",
                {"--state-file", "/var/lib/sarnovik/last-sync", "h"},
                "--state-file is for --sync only"},
        BadCase{"StateFileEmpty", {"-s", "--state-file=", "h"}, "--state-file needs a file"},
        BadCase{"SchemeNotKnown",
                {"http://127.0.0.1"},
                "bad HOST: 'http://127.0.0.1': ntp:// and nts:// are the only schemes (forms: host, "
                "host:port, IPv6, [IPv6], [IPv6]:port, ntp://host[:port], nts://host[:port]; ports 1 "
                "to 65535)"},
        BadCase{"SchemeNotKnownWithAPort",
                {"http://example.org:80"},
                "bad HOST: 'http://example.org:80': ntp:// and nts:// are the only schemes"},
        BadCase{"BracketWithoutItsPair", {"[::1"}, "bad HOST: '[::1': a bracket without its pair"},
        BadCase{"ClosingBracketAlone", {"::1]:37"}, "bad HOST: '::1]:37': a bracket without its pair"},
        BadCase{"BracketsAroundIPv4", {"[127.0.0.1]:37"}, "bad HOST: '[127.0.0.1]:37': brackets hold"},
        BadCase{"NtsPortZero", {"nts://h:0"}, "bad HOST: 'nts://h:0': the port is not a number"},
        BadCase{"SchemeWithoutHost", {"ntp://"}, "bad HOST: 'ntp://': no host"},
        BadCase{"PortInTheHostTooLarge", {"127.0.0.1:99999"}, "bad HOST"},
        BadCase{"NtpPortZero", {"ntp://127.0.0.1:0"}, "bad HOST"},
        BadCase{"OctalLookingHostWithAPort", {"0127.0.0.1:37"}, "'0127.0.0.1' is not an IPv4 address"},
        BadCase{"ControlCharactersAreEscaped", {"http://\x1b[2J"}, "bad HOST: 'http://\\x1B[2J'"},
        BadCase{"SyncAndCheck", {"-s", "--check", "h"}, "do not go together"},
        BadCase{"ThresholdWithoutCheck", {"-w", "1", "h"}, "-w is for --check only"},
        BadCase{"NegativeThreshold", {"--check", "-c", "-1", "h"}, "bad critical threshold"},
        BadCase{"CheckWithJson", {"--check", "--json", "h"}, "--json does not go with it"},
        BadCase{"NoJobs", {"-j0", "h"}, "bad job count"},
        BadCase{"WarningAboveCritical",
                {"--check", "-w", "2", "-c", "1", "h"},
                "the warning threshold (2 s) is above the critical one (1 s)"},
        BadCase{"WarningAboveTheDefaultCritical",
                {"--check", "-w", "200", "h"},
                "the warning threshold (200 s) is above the critical one (120 s)"},
        BadCase{"HostOptionMissing", {"--check", "-H"}, "-H needs a host"},
        BadCase{"LongFormOfSeveralHosts", {"-l", "a", "b"}, "-l shows one host; give one HOST"},
        BadCase{"LongFormAndJson", {"-l", "--json", "a"}, "-l does not go with --json"},
        BadCase{"JsonAndMetrics", {"--metrics", "--json", "a"}, "--json and --metrics do not go together"},
        BadCase{"MetricsAndSync", {"--metrics-file=f", "-s", "a"}, "--sync does not go with it"},
        BadCase{"MetricsAndCheck", {"--metrics", "--check", "a"}, "--metrics does not go with it"},
        // --nts is authentication asked for: a host that names another protocol is
        // an error, never a silent SNTP query.
        BadCase{"NtsWithAnNtpHost",
                {"--nts", "ntp://127.0.0.1:12300"},
                "--nts asks with NTS, but 'ntp://127.0.0.1:12300' names SNTP (ntp://): write "
                "nts://HOST, or leave the scheme out"},
        BadCase{"NtsWithAnNtpHostAndACaFile",
                {"--nts", "--ca-file", "ca.crt", "nts://a", "ntp://b"},
                "--nts asks with NTS, but 'ntp://b' names SNTP"},
        BadCase{"NtsWithTheTimeProtocolOverUdp", {"--nts", "-u", "h"}, "--nts does not go with -n or -u"},
        BadCase{"RequireAuthWithoutSync", {"--require-auth", "nts://h"}, "--require-auth is for --sync only"},
        // Values and option names from the command line are escaped in messages.
        BadCase{"ValueWithANewline",
                {"--check", "-w", "1\nNTP OK - fake", "h"},
                "bad warning threshold: '1\\x0ANTP OK - fake' (seconds, 0 or more)"},
        BadCase{"PortWithAnEscape", {"-o", "\x1b[2J", "h"}, "bad port: '\\x1B[2J' (1 to 65535)"},
        BadCase{"OptionNameWithANewline", {"--bo\ngus", "h"}, "unknown option: --bo\\x0Agus"},
        BadCase{"FlagWithAValueAndANewline", {"--js\n=1", "h"}, "unknown option: --js\\x0A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOptions, RequireAuthIsForSync) {
    EXPECT_FALSE(ParseOptions({"-s", "nts://h"}).options->requireAuth);
    EXPECT_TRUE(ParseOptions({"-s", "--require-auth", "nts://h", "ntp://g"}).options->requireAuth);
    // Hosts that cannot authenticate are refused at the sync, not here: they are named there.
    EXPECT_TRUE(ParseOptions({"--sync", "--require-auth", "ntp://g"}).options);
}

// The bound is in whole seconds: the table of refusals turns away 0.5 and -1.
TEST(ParseOptions, MaxStepDefaultsTo1000AndZeroMeansNone) {
    EXPECT_EQ(ParseOptions({"-s", "h"}).options->maxStepSeconds, 1000);
    // Zero has to come through as 0 and not be taken for "not given", which would bring back the
    // default of 1000.
    EXPECT_EQ(ParseOptions({"-s", "--max-step", "0", "h"}).options->maxStepSeconds, 0);
    EXPECT_EQ(ParseOptions({"--sync", "--max-step=86400", "h"}).options->maxStepSeconds, 86400);
}

TEST(ParseOptions, ASyncAsksOnceAndKeepsNoStateUnlessTold) {
    const auto plain = ParseOptions({"-s", "h"});
    // One request per server is the default; the accepted range is 1 to 8.
    EXPECT_EQ(plain.options->samples, 1);
    EXPECT_EQ(plain.options->stateFile, "");
    const auto told = ParseOptions({"-s", "--samples", "8", "--state-file=/var/lib/sarnovik/last-sync", "h"});
    ASSERT_TRUE(told.options) << told.error;
    // 8 is the top of the range; 9 is refused in the table above.
    EXPECT_EQ(told.options->samples, 8);
    EXPECT_EQ(told.options->stateFile, "/var/lib/sarnovik/last-sync");
}

// A usage error in check mode is still answered as a check: the words that asked for it
// are known even when the parse stopped early.
TEST(ParseOptions, KnowsCheckModeWasWantedEvenOnAUsageError) {
    // The parse fails at the value "x", after --check was read. Neither -n nor --nts is among the
    // words, so ntpWanted stays false.
    auto r = ParseOptions({"--check", "-w", "x", "h"});
    EXPECT_FALSE(r.options);
    EXPECT_TRUE(r.checkWanted);
    EXPECT_FALSE(r.ntpWanted);
    // "-nw" is a cluster: n is a flag and w takes the next word, "1", as its value. --check is
    // therefore read as an option, and the error comes last, at --bogus.
    r = ParseOptions({"-nw", "1", "--check", "--bogus"});
    EXPECT_TRUE(r.checkWanted);
    EXPECT_TRUE(r.ntpWanted);
    // The counterpart: a usage error without --check must not be answered as a check.
    r = ParseOptions({"-o", "x", "h"});
    EXPECT_FALSE(r.checkWanted);
    // After "--" the word --check is a HOST, so a plain search for it among the words would give
    // the wrong answer here.
    r = ParseOptions({"--", "--check"});
    EXPECT_FALSE(r.checkWanted);
    r = ParseOptions({"--check", "--nts", "ntp://h"});
    EXPECT_TRUE(r.checkWanted);
    EXPECT_TRUE(r.ntsWanted);
}

// One way of writing a server, with the protocol, host and port that must come out of it once the
// scheme, the HOST's own port and the options have all had their say.
struct FormCase {
    const char* name;
    std::vector<std::string> args;  // the last is the HOST
    sources::ServerProtocol protocol;
    const char* host;
    // The port really asked, unlike the one in GoodCase. Where neither the HOST nor -o gives one,
    // it follows from the protocol: 37 for the time protocol, 123 for SNTP, 4460 for the NTS key
    // exchange.
    std::uint16_t port;
};

class HostForms : public ::testing::TestWithParam<FormCase> {};

// The forms the window takes name the same server here: a port in the HOST wins over -o,
// ntp:// asks with SNTP (on 123 unless a port is given), and -n or -u choose the protocol
// of a plain HOST.
TEST_P(HostForms, NameTheirServer) {
    const FormCase& c = GetParam();
    const auto r = ParseOptions(c.args);
    ASSERT_TRUE(r.options) << r.error;
    // The hosts are kept as typed, so the address is worked out here from the text. The options go
    // in as well, because a plain "h" says nothing of its protocol or port.
    const sources::ServerAddress a = cli::AddressOf(r.options->hosts.back(), *r.options);
    EXPECT_EQ(a.protocol, c.protocol);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostForms,
    ::testing::Values(
        FormCase{"Plain", {"h"}, sources::ServerProtocol::TimeProtocol, "h", 37},
        FormCase{"PlainWithPortOption", {"-o", "9", "h"}, sources::ServerProtocol::TimeProtocol, "h", 9},
        FormCase{
            "HostAndPort", {"-o", "9", "127.0.0.1:3737"}, sources::ServerProtocol::TimeProtocol, "127.0.0.1", 3737},
        FormCase{"BracketedIPv6", {"[::1]:3737"}, sources::ServerProtocol::TimeProtocol, "::1", 3737},
        FormCase{"BareIPv6", {"::1"}, sources::ServerProtocol::TimeProtocol, "::1", 37},
        FormCase{"BracketedIPv6WithoutAPort", {"-o", "9", "[::1]"}, sources::ServerProtocol::TimeProtocol, "::1", 9},
        FormCase{"NtsScheme", {"nts://[::1]"}, sources::ServerProtocol::Nts, "::1", 4460},
        FormCase{"NtsOption", {"--nts", "h"}, sources::ServerProtocol::Nts, "h", 4460},
        FormCase{"NtpScheme", {"ntp://time.example"}, sources::ServerProtocol::Sntp, "time.example", 123},
        FormCase{"NtpSchemeWithPort", {"-u", "ntp://[::1]:1230"}, sources::ServerProtocol::Sntp, "::1", 1230},
        FormCase{"SntpOption", {"-n", "h"}, sources::ServerProtocol::Sntp, "h", 123},
        FormCase{"SntpOptionAndHostPort", {"-n", "h:1230"}, sources::ServerProtocol::Sntp, "h", 1230},
        FormCase{"UdpOption", {"-u", "-o", "3737", "h"}, sources::ServerProtocol::TimeProtocolUdp, "h", 3737}),
    [](const auto& info) { return std::string(info.param.name); });

// Check mode without -w and -c alarms as check_ntp_time does, for every protocol.
TEST(ParseOptions, ThresholdsDefaultToThoseOfCheckNtpTime) {
    // "-p" chooses no protocol and stands for the default one.
    for (const char* protocol : {"-n", "-u", "--nts", "-p"}) {
        const auto r = ParseOptions({"--check", protocol, "h"});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->warningSeconds, 60.0) << protocol;
        EXPECT_EQ(r.options->criticalSeconds, 120.0) << protocol;
    }
    // Each threshold has its own default: giving -w alone leaves the critical one at 120. That is
    // why "-w 200" alone is refused as an inversion.
    const auto r = ParseOptions({"--check", "-w", "0.5", "h"});
    EXPECT_EQ(r.options->warningSeconds, 0.5);
    EXPECT_EQ(r.options->criticalSeconds, 120.0);
    // Equal thresholds are no inversion.
    EXPECT_TRUE(ParseOptions({"--check", "-w", "5", "-c", "5", "h"}).options);
}

TEST(ParseOptions, OutputForms) {
    EXPECT_EQ(ParseOptions({"h"}).options->output, cli::Output::Lines);
    EXPECT_EQ(ParseOptions({"-l", "h"}).options->output, cli::Output::Long);
    // The long form goes with --sync, though not with --json or with a second HOST.
    EXPECT_EQ(ParseOptions({"--long", "-s", "h"}).options->output, cli::Output::Long);
    EXPECT_EQ(ParseOptions({"--json", "a", "b"}).options->output, cli::Output::Json);
    EXPECT_EQ(ParseOptions({"--metrics", "a", "b"}).options->output, cli::Output::Metrics);
    // Naming a file is enough to choose metrics output; --metrics need not be given beside it.
    const auto file = ParseOptions({"--metrics-file", "/tmp/x.prom", "a"});
    EXPECT_EQ(file.options->output, cli::Output::Metrics);
    EXPECT_EQ(file.options->metricsFile, "/tmp/x.prom");
}

// Each HOST is read once, into the address every query then uses.
TEST(ParseOptions, ReadsEachHostOnce) {
    const auto r = ParseOptions({"-n", "[::1]", "nts://[::1]:4461", "h:5", "h"});
    ASSERT_TRUE(r.options) << r.error;
    const auto& a = r.options->addresses;
    // An ASSERT, as the lines below index up to a[3]. The addresses stand in the order of the
    // hosts.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].host, "::1");  // without its brackets
    EXPECT_EQ(a[0].port, 123);
    EXPECT_EQ(a[0].protocol, sources::ServerProtocol::Sntp);
    EXPECT_EQ(a[1].protocol, sources::ServerProtocol::Nts);
    EXPECT_EQ(a[1].port, 4461);
    EXPECT_EQ(a[2].port, 5);
    // The 5 of "h:5" belongs to that HOST alone; the next one falls back to the SNTP port.
    EXPECT_EQ(a[3].port, 123);
}

// An empty line is refused with "no HOST", so these options have to be let off that rule. Case
// matters for the short form: -h is help, -H takes a host.
TEST(ParseOptions, HelpAndVersionNeedNoHost) {
    EXPECT_TRUE(ParseOptions({"--help"}).options->help);
    EXPECT_TRUE(ParseOptions({"-h"}).options->help);
    EXPECT_TRUE(ParseOptions({"--version"}).options->version);
}

}  // namespace
