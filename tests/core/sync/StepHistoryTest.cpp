// The clock's last set kept between runs, and the drift limit it puts on a later step in the
// same boot, against a recording clock back end, fixed clocks and a stand-in boot: the file
// written at once and read robustly, the limit of 1 s + 500 ppm, another boot or no file
// keeping the present rules, and a clock before the build day put right beyond the bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/base/rtl/Clocks.h"
#include "core/measure/Measurement.h"
#include "core/sync/ClockSync.h"
#include "core/sync/StepHistory.h"
#include "tests/support/Fakes.h"

namespace {

namespace fs = std::filesystem;
using clocksync::Outcome;

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kDay = 86'400 * kNs;
const std::int64_t kBuildDayNs = clocksync::Policy{}.notBeforeUnixSeconds * kNs;
constexpr const char* kBootA = "3f1b2a5c-0d4e-4a7b-9c1d-2e3f4a5b6c7d";

class FixedClocks : public rtl::ClockSource {
public:
    std::int64_t RealTimeNs() override { return now; }
    std::int64_t MonotonicNs() override { return 0; }
    bool SharesSystemStamps() const override { return false; }
    std::int64_t now = kBuildDayNs + 200 * kDay;
};

class FakeBoot : public clocksync::BootSource {
public:
    clocksync::Boot Current() override { return boot; }
    clocksync::Boot boot{kBootA, 3600 * kNs, ""};
};

sources::Measurement Sntp(std::int64_t offsetNs) {
    sources::Measurement m;
    m.host = "h";
    m.port = 123;
    m.protocol = sources::ServerProtocol::Sntp;
    m.ntp.emplace();
    m.ntp->result.offsetNs = offsetNs;
    m.ntp->result.delayNs = 20 * kMs;
    m.ntp->result.server = "h:123";
    return m;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spill(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class StepHistory : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("sarnovik-step-history-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(dir));
        file = (dir / "last-sync").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    clocksync::SyncResult SyncUnder(std::int64_t offsetNs) {
        clocksync::Policy policy;
        const clocksync::LoadedStepHistory loaded = clocksync::LoadStepHistory(file);
        warning = loaded.warning;
        policy.driftLimit = loaded.limit;
        const clocksync::SyncResult r = clocksync::Sync({Sntp(offsetNs)}, policy);
        EXPECT_EQ(clocksync::RecordStepHistory(file, r), "");
        return r;
    }

    fs::path dir;
    std::string file;
    std::string warning;
    fakes::FakeZone zone = fakes::Utc();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    FixedClocks clocks;
    rtl::ScopedClockSource clocksInstalled{clocks};
    FakeBoot boot;
    clocksync::ScopedBootSource bootInstalled{boot};
};

// ---- the rule in the plan -------------------------------------------------------------

TEST(DriftAllowance, IsOneSecondAndFiveHundredPartsPerMillion) {
    EXPECT_EQ(clocksync::DriftAllowanceNs(0), kNs);
    EXPECT_EQ(clocksync::DriftAllowanceNs(-5 * kNs), kNs);
    EXPECT_EQ(clocksync::DriftAllowanceNs(2000 * kNs), 2 * kNs);
    EXPECT_EQ(clocksync::DriftAllowanceNs(kDay), kNs + 43'200 * kMs);  // 43.2 s a day
}

struct PlanCase {
    const char* name;
    std::int64_t clockNs;  // what the system clock reads
    std::int64_t offsetNs;
    std::int64_t driftLimitNs;  // 0: no drift limit
    Outcome outcome;
    bool beyondDrift;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class DriftPlan : public StepHistory, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(DriftPlan, BoundsTheStep) {
    const PlanCase& c = GetParam();
    clocks.now = c.clockNs;
    clocksync::Policy policy;  // the bound of 1000 s and the build-day floor
    if (c.driftLimitNs != 0) policy.driftLimit = clocksync::DriftLimit{3600 * kNs, c.driftLimitNs};
    const clocksync::SyncResult r = clocksync::Sync({Sntp(c.offsetNs)}, policy);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.plan.beyondDrift.has_value(), c.beyondDrift);
    if (c.beyondDrift) {
        EXPECT_EQ(r.plan.beyondDrift->sinceSetNs, 3600 * kNs);
    }
    EXPECT_EQ(clock.Untouched(), c.outcome != Outcome::Set);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DriftPlan,
    ::testing::Values(
        PlanCase{"WithinTheDriftLimit", kBuildDayNs + kDay, 2 * kNs - kMs, 2 * kNs, Outcome::Set, false},
        PlanCase{"BeyondTheDriftLimitAhead", kBuildDayNs + kDay, 2 * kNs + kMs, 2 * kNs, Outcome::BeyondBound, true},
        PlanCase{"BeyondTheDriftLimitBehind", kBuildDayNs + kDay, -2 * kNs - kMs, 2 * kNs, Outcome::BeyondBound, true},
        // Beyond both: the drift limit is named, since a larger --max-step would not help.
        PlanCase{"BeyondTheDriftLimitAndTheBound", kBuildDayNs + kDay, 999 * kDay, 2 * kNs, Outcome::BeyondBound, true},
        PlanCase{"BeyondTheBoundAlone", kBuildDayNs + kDay, 1001 * kNs, 0, Outcome::BeyondBound, false},
        // A clock that reads a time before the build day is known to be wrong: thirty days
        // behind, it is put right, whatever the bound and the drift limit...
        PlanCase{"ClockThirtyDaysBeforeTheBuild", kBuildDayNs - 30 * kDay, 30 * kDay + 60 * kNs, 0, Outcome::Set,
                 false},
        PlanCase{"ClockBeforeTheBuildWithADriftLimit", kBuildDayNs - 30 * kDay, 30 * kDay + 60 * kNs, 2 * kNs,
                 Outcome::Set, false},
        // ...but never to a time before the build day.
        PlanCase{"ClockBeforeTheBuildAndTheNewTimeToo", kBuildDayNs - 30 * kDay, 29 * kDay, 0, Outcome::BeforeBuildDay,
                 false}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// A front end that puts a large step to its user (the window) keeps the bound for a clock
// before the build day, so that the step is asked, not taken; a confirmed step is taken.
TEST_F(StepHistory, AFrontEndThatAsksKeepsTheBoundForAClockBeforeTheBuild) {
    clocks.now = kBuildDayNs - 30 * kDay;
    clocksync::Policy policy;
    policy.boundsHoldForWrongClock = true;
    const std::int64_t step = 30 * kDay + 60 * kNs;
    const clocksync::SyncResult asked = clocksync::Sync({Sntp(step)}, policy);
    EXPECT_EQ(asked.outcome, Outcome::BeyondBound);
    EXPECT_FALSE(asked.plan.beyondDrift);
    EXPECT_TRUE(clock.Untouched());
    const clocksync::SyncResult confirmed =
        clocksync::Sync({Sntp(step)}, clocksync::ConfirmedPolicy(policy, asked.plan.stepNs));
    EXPECT_EQ(confirmed.outcome, Outcome::Set);
}

// ---- runs one after another -----------------------------------------------------------

// A server 999 s ahead every time: the first run steps, the second in the same boot is
// refused; a step within the drift since is taken; after a new boot the bound alone holds.
TEST_F(StepHistory, TwoRunsInOneBootDoNotWalkTheClock) {
    EXPECT_EQ(SyncUnder(999 * kNs).outcome, Outcome::Set);
    EXPECT_EQ(warning, "");
    ASSERT_TRUE(fs::exists(file));

    boot.boot.clockNs += 600 * kNs;  // ten minutes later: 1.3 s allowed
    clocksync::SyncResult r = SyncUnder(999 * kNs);
    EXPECT_EQ(r.outcome, Outcome::BeyondBound);
    ASSERT_TRUE(r.plan.beyondDrift);
    EXPECT_EQ(r.plan.beyondDrift->sinceSetNs, 600 * kNs);
    EXPECT_EQ(r.plan.beyondDrift->maxStepNs, kNs + 300 * kMs);
    EXPECT_EQ(clock.steps.size(), 1u);

    EXPECT_EQ(SyncUnder(1200 * kMs).outcome, Outcome::Set);
    EXPECT_EQ(clock.steps.size(), 2u);

    boot.boot = {"0b7e9f3a-6c2d-4e1f-8a9b-0c1d2e3f4a5b", 90 * kNs, ""};  // rebooted
    EXPECT_EQ(SyncUnder(999 * kNs).outcome, Outcome::Set);
    EXPECT_EQ(clock.steps.size(), 3u);
}

// Only a set clock is written down: a refused step or a refusal of the system leaves the
// file as it was.
TEST_F(StepHistory, OnlyASetClockIsRecorded) {
    clock.setAccepted = false;
    EXPECT_EQ(SyncUnder(5 * kNs).outcome, Outcome::Refused);
    EXPECT_FALSE(fs::exists(file));
    clock.setAccepted = true;
    EXPECT_EQ(SyncUnder(5 * kNs).outcome, Outcome::Set);
    const std::string written = Slurp(file);
    EXPECT_EQ(SyncUnder(500 * kNs).outcome, Outcome::BeyondBound);
    EXPECT_EQ(Slurp(file), written);
    // The time asked for (the fake clock did not move), on the boot's clock of the moment.
    const auto last = clocksync::ParseLastSet(written);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->setUnixNs, clocks.now + 5 * kNs);
    EXPECT_EQ(last->bootClockNs, 3600 * kNs);
    EXPECT_EQ(last->bootId, kBootA);
}

TEST_F(StepHistory, AnotherBootOrNoBootIdGivesNoLimit) {
    const clocksync::LastSet last{clocks.now, 100 * kNs, kBootA};
    ASSERT_TRUE(clocksync::DriftLimitOf(last, boot.boot));
    EXPECT_EQ(clocksync::DriftLimitOf(last, boot.boot)->sinceSetNs, 3500 * kNs);
    EXPECT_FALSE(clocksync::DriftLimitOf(last, {"another", 3600 * kNs, ""}));
    // Windows names no boot: never the same one.
    EXPECT_FALSE(clocksync::DriftLimitOf({clocks.now, 100 * kNs, "none"}, {"none", 3600 * kNs, ""}));
}

// A file that says the clock was set later in this boot than now, or a boot that cannot be
// told from another, gives no limit and says why.
TEST_F(StepHistory, AFileThatCannotBeTrustedGivesNoLimitAndAWarning) {
    ASSERT_EQ(clocksync::WriteStepHistory(file, {clocks.now, 7200 * kNs, kBootA}), "");
    clocksync::LoadedStepHistory loaded = clocksync::LoadStepHistory(file);
    EXPECT_FALSE(loaded.limit);
    EXPECT_NE(loaded.warning.find("later in this boot than now"), std::string::npos) << loaded.warning;

    ASSERT_EQ(clocksync::WriteStepHistory(file, {clocks.now, 60 * kNs, kBootA}), "");
    boot.boot = {"none", 3600 * kNs, "cannot read /proc/sys/kernel/random/boot_id"};
    loaded = clocksync::LoadStepHistory(file);
    EXPECT_FALSE(loaded.limit);
    EXPECT_NE(loaded.warning.find("cannot read /proc/sys/kernel/random/boot_id"), std::string::npos) << loaded.warning;
}

// ---- the file -------------------------------------------------------------------------

TEST_F(StepHistory, IsWrittenAtOnceAndReadBack) {
    const clocksync::LastSet last{1'797'336'000'123'456'789, 42 * kNs + 7, kBootA};
    ASSERT_EQ(clocksync::WriteStepHistory(file, last), "");
    EXPECT_EQ(Slurp(file), "sarnovik-last-set 1\nset_unix_ns 1797336000123456789\nboot_clock_ns 42000000007\nboot_id " +
                               std::string(kBootA) + "\n");
    // Written again over the first; nothing left beside it.
    ASSERT_EQ(clocksync::WriteStepHistory(file, last), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    const clocksync::StepHistory read = clocksync::ReadStepHistory(file);
    EXPECT_EQ(read.warning, "");
    ASSERT_TRUE(read.last);
    EXPECT_EQ(read.last->setUnixNs, last.setUnixNs);
    EXPECT_EQ(read.last->bootClockNs, last.bootClockNs);
    EXPECT_EQ(read.last->bootId, last.bootId);
}

TEST_F(StepHistory, AFolderThatIsNotThereIsSaid) {
    const std::string why = clocksync::WriteStepHistory((dir / "gone" / "last-sync").string(), {1, 2, kBootA});
    EXPECT_EQ(why.rfind("cannot create a file beside ", 0), 0u) << why;
}

TEST_F(StepHistory, NoFileIsTheFirstRunAndSaysNothing) {
    const clocksync::StepHistory read = clocksync::ReadStepHistory(file);
    EXPECT_FALSE(read.last);
    EXPECT_EQ(read.warning, "");
    EXPECT_FALSE(clocksync::LoadStepHistory(file).limit);
}

struct BadFileCase {
    const char* name;
    std::string text;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public StepHistory, public ::testing::WithParamInterface<BadFileCase> {};

// Whatever the file holds, a text that is not a last set counts as no file, with a warning,
// and the sync goes on under the present rules.
TEST_P(BadFile, CountsAsNoneWithAWarning) {
    Spill(file, GetParam().text);
    const clocksync::StepHistory read = clocksync::ReadStepHistory(file);
    EXPECT_FALSE(read.last);
    EXPECT_NE(read.warning.find("does not hold the clock's last set; it counts as none"), std::string::npos)
        << read.warning;
    EXPECT_EQ(SyncUnder(999 * kNs).outcome, Outcome::Set);
    EXPECT_EQ(warning, read.warning);
}

const std::string kHead = "sarnovik-last-set 1\nset_unix_ns 1\nboot_clock_ns 2\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, BadFile,
    ::testing::Values(
        BadFileCase{"Empty", ""},
        BadFileCase{"OtherFormat", "sarnovik-last-set 2\nset_unix_ns 1\nboot_clock_ns 2\nboot_id a\n"},
        BadFileCase{"NoBootId", kHead}, BadFileCase{"EmptyBootId", kHead + "boot_id \n"},
        BadFileCase{"BlankInBootId", kHead + "boot_id a b\n"},
        BadFileCase{"ControlInBootId", kHead + "boot_id a\x1b\n"},
        BadFileCase{"BootIdTooLong", kHead + "boot_id " + std::string(65, 'a') + "\n"},
        BadFileCase{"ALineMore", kHead + "boot_id a\nmore 1\n"},
        BadFileCase{"NegativeTime", "sarnovik-last-set 1\nset_unix_ns -1\nboot_clock_ns 2\nboot_id a\n"},
        BadFileCase{"Letters", "sarnovik-last-set 1\nset_unix_ns 1x\nboot_clock_ns 2\nboot_id a\n"},
        BadFileCase{"Overflow", "sarnovik-last-set 1\nset_unix_ns 99999999999999999999\nboot_clock_ns 2\nboot_id a\n"},
        BadFileCase{"Reordered", "sarnovik-last-set 1\nboot_clock_ns 2\nset_unix_ns 1\nboot_id a\n"},
        BadFileCase{"TwoBlanks", "sarnovik-last-set 1\nset_unix_ns  1\nboot_clock_ns 2\nboot_id a\n"},
        BadFileCase{"CarriageReturns", "sarnovik-last-set 1\r\nset_unix_ns 1\r\nboot_clock_ns 2\r\nboot_id a\r\n"},
        BadFileCase{"Binary", std::string("\x00\xff\xfe\x01", 4)},
        BadFileCase{"Huge", kHead + "boot_id a\n" + std::string(8192, '#')}),
    [](const ::testing::TestParamInfo<BadFileCase>& i) { return std::string(i.param.name); });

TEST_F(StepHistory, AFolderInItsPlaceCountsAsNone) {
    fs::create_directory(file);
    const clocksync::StepHistory read = clocksync::ReadStepHistory(file);
    EXPECT_FALSE(read.last);
    EXPECT_NE(read.warning.find("is not a file; it counts as none"), std::string::npos) << read.warning;
}

}  // namespace
