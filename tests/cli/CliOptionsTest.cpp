#include <gtest/gtest.h>

#include "cli/CliOptions.h"

using cli::ParseOptions;

namespace {

struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    std::string host;
    std::uint16_t port;
    std::int32_t timeout;
    double baseDate;
    bool sync, json;
};

class ParsesGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParsesGood, Options) {
    const GoodCase& c = GetParam();
    const auto r = ParseOptions(c.args);
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->host, c.host);
    EXPECT_EQ(r.options->port, c.port);
    EXPECT_EQ(r.options->timeoutMs, c.timeout);
    EXPECT_EQ(r.options->baseDate, c.baseDate);
    EXPECT_EQ(r.options->sync, c.sync);
    EXPECT_EQ(r.options->json, c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsesGood,
    ::testing::Values(
        GoodCase{"Defaults", {"127.0.0.1"}, "127.0.0.1", 37, 2500, 2.0, false, false},
        GoodCase{"ShortPortAndSync", {"-o", "3737", "-s", "h"}, "h", 3737, 2500, 2.0, true, false},
        GoodCase{"LongForms", {"--port=1", "--timeout", "0", "--base-date=2.75", "--json", "h"}, "h", 1, 0, 2.75,
                 false, true},
        GoodCase{"PrintIsAccepted", {"-p", "h", "--print"}, "h", 37, 2500, 2.0, false, false},
        GoodCase{"NegativeTimeoutAndBaseDate", {"--timeout", "-1", "--base-date", "-1.5", "h"}, "h", 37, -1, -1.5,
                 false, false},
        GoodCase{"BlanksInTheHostAreKept", {" 127.0.0.1 "}, " 127.0.0.1 ", 37, 2500, 2.0, false, false},
        GoodCase{"EmptyHostGoesToTheClient", {""}, "", 37, 2500, 2.0, false, false},
        GoodCase{"DashDashEndsOptions", {"--", "-odd-host"}, "-odd-host", 37, 2500, 2.0, false, false},
        GoodCase{"PortZeroIsTheClientsToRefuse", {"-o", "0", "h"}, "h", 0, 2500, 2.0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* errorPart;
};

class RefusesBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesBad, WithAUsageError) {
    const BadCase& c = GetParam();
    const auto r = ParseOptions(c.args);
    EXPECT_FALSE(r.options);
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusesBad,
    ::testing::Values(BadCase{"NoHost", {}, "no HOST"}, BadCase{"TwoHosts", {"a", "b"}, "one HOST"},
                      BadCase{"PortTooLarge", {"-o", "65536", "h"}, "bad port"},
                      BadCase{"PortNegative", {"-o", "-1", "h"}, "bad port"},
                      BadCase{"PortNotANumber", {"--port", "37x", "h"}, "bad port"},
                      BadCase{"PortMissing", {"h", "-o"}, "needs a port"},
                      BadCase{"TimeoutTooLarge", {"--timeout", "2147483648", "h"}, "bad timeout"},
                      BadCase{"TimeoutFraction", {"--timeout", "1.5", "h"}, "bad timeout"},
                      BadCase{"BaseDateNotFinite", {"--base-date", "inf", "h"}, "bad base date"},
                      BadCase{"BaseDateNaN", {"--base-date", "nan", "h"}, "bad base date"},
                      BadCase{"UnknownOption", {"-t", "5", "h"}, "unknown option: -t"},
                      BadCase{"FlagWithValue", {"--json=yes", "h"}, "takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOptions, HelpAndVersionNeedNoHost) {
    EXPECT_TRUE(ParseOptions({"--help"}).options->help);
    EXPECT_TRUE(ParseOptions({"-h"}).options->help);
    EXPECT_TRUE(ParseOptions({"--version"}).options->version);
}

}  // namespace
