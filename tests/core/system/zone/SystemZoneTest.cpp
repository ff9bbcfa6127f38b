// The system zone source, driven through TZ. Every test restores TZ as it found it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "core/system/zone/LocalUtcOffset.h"
#include "core/system/zone/ZonePosix.h"
#include "core/base/rtl/DateTime.h"

using namespace clocksvc;

namespace {

// Sets TZ, or removes it for a null value, until the end of the scope. The environment belongs to
// the whole process, so two of these must not overlap on different threads, and nested ones have
// to end in reverse order.
class ScopedTz {
public:
    explicit ScopedTz(const char* value) {
        // The old value is copied into a string because the pointer from getenv may become invalid
        // once setenv or unsetenv runs.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        if (value != nullptr) {
            setenv("TZ", value, 1);
        } else {
            unsetenv("TZ");
        }
        // localtime_r is not required to look at TZ again by itself, so tzset has to follow each
        // change, here and in the destructor.
        tzset();
    }
    ~ScopedTz() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore TZ a second time, possibly after another scope had already set it.
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    // Without a value, TZ was not set at all, and the destructor then removes it instead of
    // setting it to something.
    std::optional<std::string> saved_;
};

// True for names that need no zone file (UTC, POSIX rule strings) and for installed zones.
bool ZoneAvailable(const std::string& tz) {
    if (tz.rfind("Nowhere/", 0) == 0) return true;  // missing on purpose
    // The comma test is needed because a POSIX rule string may hold slashes as well, as in
    // "J100/0", and would otherwise be looked up as a file.
    if (tz.empty() || tz == "UTC" || tz.find(',') != std::string::npos || tz.find('/') == std::string::npos) {
        return true;
    }
    // TZDIR is the variable with which glibc's zone directory can be moved, so the check looks
    // where the library would.
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir != nullptr ? dir : "/usr/share/zoneinfo") + "/" + tz;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works by day arithmetic instead of mktime, so the result does not depend on the TZ in force when
// the tables are built. Utc(2024, 3, 10, 7) is 19792 days and 25200 seconds, 1710054000. The
// default of noon keeps plain dates well away from midnight UTC.
std::time_t Utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    const std::int64_t days = rtl::DayNumberFromDate(year, month, day) - rtl::DayNumberFromDate(1970, 1, 1);
    return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// Gives seconds east of UTC, the opposite sign to Bias: New York in winter is -18000 here and 300
// there. It reads the current TZ, so the ScopedTz must still be alive.
long GmtOffAt(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// One instant in one zone, with the state and record the query must produce and the day fraction
// that must follow from them. The biases are minutes west of UTC; both months are 0 where no
// daylight rule is expected.
struct ZoneCase {
    const char* tz;
    std::time_t at;
    ZoneState state;
    std::int32_t bias;
    std::uint16_t standardMonth;
    std::int32_t standardBias;
    std::uint16_t daylightMonth;
    std::int32_t daylightBias;
    double offset;
};

// GoogleTest finds this overload through the argument's namespace; without it a failing case would
// be shown as raw bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.tz << " at " << c.at; }

class SystemZone : public ::testing::TestWithParam<ZoneCase> {};

// The offset is computed from the queried state and record, not from the expected ones, and is
// then compared with localtime_r as an independent witness. That step turns the fraction back into
// whole minutes and then seconds: -0.2083... * 1440 rounds to -300, and * 60 gives -18000.
// Rounding is needed because the product may miss the whole number slightly.
TEST_P(SystemZone, FillsTheRecordAndState) {
    const ZoneCase c = GetParam();
    if (!ZoneAvailable(c.tz)) GTEST_SKIP() << "zone " << c.tz << " is not installed";
    ScopedTz tz(c.tz);
    TimeZoneRecord r;
    const ZoneState state = QuerySystemZoneAt(c.at, r);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(r.Bias, c.bias);
    EXPECT_EQ(r.StandardMonth, c.standardMonth);
    EXPECT_EQ(r.StandardBias, c.standardBias);
    EXPECT_EQ(r.DaylightMonth, c.daylightMonth);
    EXPECT_EQ(r.DaylightBias, c.daylightBias);
    const double offset = LocalUtcOffsetFor(state, r);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(std::signbit(offset), std::signbit(c.offset));
    // The record agrees with what localtime_r says is in force.
    EXPECT_EQ(std::lround(offset * 1440.0) * 60, GmtOffAt(c.at));
}

// Sydney in January gives -600 - 60 = -660, so 660/1440 = 0.4583...; Lord Howe reaches the same
// sum from -630 - 30. São Paulo in January 2019 needs month 11 from the previous year, because
// LocalUtcOffsetFor ignores the daylight bias when its month is 0 and would then give 180 minutes
// west instead of 120. By June the month is 0, which does no harm in the Standard state.
INSTANTIATE_TEST_SUITE_P(
    Zones, SystemZone,
    ::testing::Values(
        ZoneCase{"UTC", Utc(2024, 7, 15), ZoneState::Unknown, 0, 0, 0, 0, 0, +0.0},
        ZoneCase{"", Utc(2024, 7, 15), ZoneState::Unknown, 0, 0, 0, 0, 0, +0.0},                      // empty TZ is UTC
        ZoneCase{"Nowhere/Invalid_Zone", Utc(2024, 7, 15), ZoneState::Unknown, 0, 0, 0, 0, 0, +0.0},  // glibc: UTC
        ZoneCase{"Asia/Shanghai", Utc(2024, 7, 15), ZoneState::Unknown, -480, 0, 0, 0, 0, 0.3333333333333333},
        ZoneCase{"Asia/Shanghai", Utc(2024, 1, 15), ZoneState::Unknown, -480, 0, 0, 0, 0, 0.3333333333333333},
        ZoneCase{"America/New_York", Utc(2024, 1, 15), ZoneState::Standard, 300, 11, 0, 3, -60, -0.20833333333333334},
        ZoneCase{"America/New_York", Utc(2024, 7, 15), ZoneState::Daylight, 300, 11, 0, 3, -60, -0.16666666666666666},
        // The last second of standard time and the first of daylight time (02:00 EST).
        ZoneCase{"America/New_York", Utc(2024, 3, 10, 6, 59, 59), ZoneState::Standard, 300, 11, 0, 3, -60,
                 -0.20833333333333334},
        ZoneCase{"America/New_York", Utc(2024, 3, 10, 7, 0, 0), ZoneState::Daylight, 300, 11, 0, 3, -60,
                 -0.16666666666666666},
        ZoneCase{"America/New_York", Utc(2024, 11, 3, 5, 59, 59), ZoneState::Daylight, 300, 11, 0, 3, -60,
                 -0.16666666666666666},
        ZoneCase{"America/New_York", Utc(2024, 11, 3, 6, 0, 0), ZoneState::Standard, 300, 11, 0, 3, -60,
                 -0.20833333333333334},
        ZoneCase{"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 7, 15), ZoneState::Daylight, 300, 11, 0, 3, -60,
                 -0.16666666666666666},
        // Southern hemisphere: daylight time over New Year.
        ZoneCase{"Australia/Sydney", Utc(2024, 1, 15), ZoneState::Daylight, -600, 4, 0, 10, -60, 0.4583333333333333},
        ZoneCase{"Australia/Sydney", Utc(2024, 7, 15), ZoneState::Standard, -600, 4, 0, 10, -60, 0.4166666666666667},
        // Half an hour of daylight saving.
        ZoneCase{"Australia/Lord_Howe", Utc(2024, 1, 15), ZoneState::Daylight, -630, 4, 0, 10, -30, 0.4583333333333333},
        ZoneCase{"Asia/Kolkata", Utc(2024, 7, 15), ZoneState::Unknown, -330, 0, 0, 0, 0, 0.22916666666666666},
        ZoneCase{"Asia/Kathmandu", Utc(2024, 7, 15), ZoneState::Unknown, -345, 0, 0, 0, 0, 0.23958333333333334},
        ZoneCase{"America/St_Johns", Utc(2024, 1, 15), ZoneState::Standard, 210, 11, 0, 3, -60, -0.14583333333333334},
        ZoneCase{"America/St_Johns", Utc(2024, 7, 15), ZoneState::Daylight, 210, 11, 0, 3, -60, -0.10416666666666667},
        // The standard offset changed within the year (+9 to +8:30 on 2015-08-15).
        ZoneCase{"Asia/Pyongyang", Utc(2015, 6, 1), ZoneState::Unknown, -540, 0, 0, 0, 0, 0.375},
        ZoneCase{"Asia/Pyongyang", Utc(2015, 12, 1), ZoneState::Unknown, -510, 0, 0, 0, 0, 0.3541666666666667},
        // Daylight saving ended for good in February 2019; it had begun in November 2018.
        ZoneCase{"America/Sao_Paulo", Utc(2019, 1, 15), ZoneState::Daylight, 180, 2, 0, 11, -60, -0.08333333333333333},
        ZoneCase{"America/Sao_Paulo", Utc(2019, 6, 15), ZoneState::Standard, 180, 2, 0, 0, -60, -0.125},
        ZoneCase{"America/Sao_Paulo", Utc(2020, 6, 15), ZoneState::Unknown, 180, 0, 0, 0, 0, -0.125}));

// Whatever the zone's data looks like (negative daylight saving, Ramadan breaks, skipped
// days), the offset from the record is the offset localtime_r reports.
class OffsetAgreesWithLocaltime : public ::testing::TestWithParam<const char*> {};

// A zone whose daylight time lasts three days (POSIX rules, days 100 to 103): the quick scan
// of the year, a sample a week, can step over it; the offset in force, all the record is
// for, must still be right, inside those days and out of them.
TEST(SystemZone, ChangesDaysApartAreFoundToo) {
    // In POSIX notation -1 means one hour east, and daylight time is an hour more by default. J100
    // is April 10 and J103 April 13, since J days never count February 29, and /0 puts both
    // changes at midnight.
    ScopedTz tz("XST-1XDT,J100/0,J103/0");
    for (const int day : {11, 12}) {  // April 11 and 12: inside
        TimeZoneRecord r;
        const ZoneState state = QuerySystemZoneAt(Utc(2027, 4, day), r);
        // Exact comparison works because 2/24 and 120/1440 are the same ratio and each is rounded
        // once, to the same double.
        EXPECT_EQ(LocalUtcOffsetFor(state, r), 2.0 / 24.0) << day;
    }
    for (const int day : {1, 20}) {  // April 1 and 20: outside
        TimeZoneRecord r;
        const ZoneState state = QuerySystemZoneAt(Utc(2027, 4, day), r);
        EXPECT_EQ(LocalUtcOffsetFor(state, r), 1.0 / 24.0) << day;
    }
}

TEST_P(OffsetAgreesWithLocaltime, AllYearRound) {
    const char* zone = GetParam();
    if (!ZoneAvailable(zone)) GTEST_SKIP() << "zone " << zone << " is not installed";
    ScopedTz tz(zone);
    for (int year : {2011, 2015, 2019, 2024}) {
        // The extra hour in the step moves the time of day along as well. Each year gets 41
        // samples, from midnight UTC onwards, and they pass through every hour of the day.
        for (std::time_t t = Utc(year, 1, 1, 0); t < Utc(year + 1, 1, 1, 0); t += 9 * 86400 + 3600) {
            TimeZoneRecord r;
            const ZoneState state = QuerySystemZoneAt(t, r);
            // Checked before the conversion, which would throw for an invalid state and lose the
            // zone and instant from the report.
            ASSERT_NE(state, ZoneState::Invalid) << zone << " at " << t;
            const double offset = LocalUtcOffsetFor(state, r);
            const long gmtoff = GmtOffAt(t);
            // The expected value takes the same route through LocalUtcOffsetFor, with the whole
            // offset in Bias and the Unknown state, so both sides are rounded alike and can be
            // compared exactly. For +14 hours, 50400 seconds becomes a Bias of -840.
            TimeZoneRecord inForce;
            inForce.Bias = static_cast<std::int32_t>(-gmtoff / 60);
            ASSERT_EQ(offset, LocalUtcOffsetFor(ZoneState::Unknown, inForce))
                << zone << " at " << t << " state " << static_cast<std::uint32_t>(state) << " bias " << r.Bias
                << " std " << r.StandardMonth << "/" << r.StandardBias << " dst " << r.DaylightMonth << "/"
                << r.DaylightBias;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, OffsetAgreesWithLocaltime,
                         ::testing::Values("UTC", "America/New_York", "Europe/Berlin", "Europe/Dublin", "Europe/London",
                                           "Europe/Moscow", "Europe/Volgograd", "Africa/Casablanca", "Australia/Sydney",
                                           "Australia/Lord_Howe", "Pacific/Chatham", "Pacific/Apia",
                                           "Pacific/Kiritimati", "Antarctica/Troll", "America/Santiago",
                                           "America/Sao_Paulo", "Asia/Pyongyang", "Asia/Tehran", "America/St_Johns",
                                           "Pacific/Honolulu", "America/Adak"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may not contain a slash, so "America/New_York" becomes
                             // "America_New_York".
                             std::string name = info.param;
                             for (char& ch : name) {
                                 if (ch == '/') ch = '_';
                             }
                             return name;
                         });

// No fixed offsets are given, since two of these zones change theirs during the year. A zone that
// is not installed is passed over with continue, so the others are still checked.
TEST(SystemZoneSource, NowAgreesWithLocaltime) {
    for (const char* zone : {"America/New_York", "Australia/Sydney", "Asia/Kathmandu"}) {
        if (!ZoneAvailable(zone)) continue;
        ScopedTz tz(zone);
        const double offset = LocalUtcOffset();
        EXPECT_EQ(std::lround(offset * 1440.0) * 60, GmtOffAt(std::time(nullptr))) << zone;
    }
}

// Each scope ends before the next begins, so an offset or zone remembered from an earlier call
// would show up as a wrong value in the second or third block.
TEST(SystemZoneSource, FollowsAChangeOfTz) {
    if (!ZoneAvailable("Asia/Shanghai") || !ZoneAvailable("Asia/Kolkata")) GTEST_SKIP();
    {
        ScopedTz tz("Asia/Shanghai");
        EXPECT_EQ(LocalUtcOffset(), 0.3333333333333333);
    }
    {
        ScopedTz tz("Asia/Kolkata");
        EXPECT_EQ(LocalUtcOffset(), 0.22916666666666666);
    }
    {
        ScopedTz tz("UTC");
        const double offset = LocalUtcOffset();
        EXPECT_EQ(offset, 0.0);
        EXPECT_FALSE(std::signbit(offset));
    }
}

// The machine's own zone can't be known in advance, so localtime_r supplies the expected value,
// and one reading of the clock serves both sides.
TEST(SystemZoneSource, TzUnsetUsesTheSystemZone) {
    ScopedTz tz(nullptr);
    TimeZoneRecord r;
    const std::time_t now = std::time(nullptr);
    const ZoneState state = QuerySystemZoneAt(now, r);
    ASSERT_NE(state, ZoneState::Invalid);
    EXPECT_EQ(std::lround(LocalUtcOffsetFor(state, r) * 1440.0) * 60, GmtOffAt(now));
}

// With a 64-bit time_t the largest value lies in a year too big for the int in struct tm, so the
// conversion fails. Bias starts at 123 to show whether the query clears the record even when it
// fails.
TEST(SystemZoneSource, UnconvertibleInstantIsAnInvalidState) {
    ScopedTz tz("UTC");
    TimeZoneRecord r;
    r.Bias = 123;
    EXPECT_EQ(QuerySystemZoneAt(std::numeric_limits<std::time_t>::max(), r), ZoneState::Invalid);
    EXPECT_EQ(r.Bias, 0);  // cleared, not left over
    EXPECT_THROW(LocalUtcOffsetFor(ZoneState::Invalid, r), EIdFailedToRetreiveTimeZoneInfo);
}

// Query takes no instant, so the expected values must hold whatever the date; Kathmandu suits this
// because it keeps +5:45 all year.
TEST(SystemZoneSource, IsTheDefaultSource) {
    if (!ZoneAvailable("Asia/Kathmandu")) GTEST_SKIP();
    ScopedTz tz("Asia/Kathmandu");
    TimeZoneRecord r;
    EXPECT_EQ(SystemZoneSource().Query(r), ZoneState::Unknown);
    EXPECT_EQ(r.Bias, -345);
}

}  // namespace
