// The zone query on POSIX systems: localtime_r's tm_gmtoff and tm_isdst, with the
// year's changes found by scanning it. Honours TZ.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/system/zone/LocalUtcOffset.h"
#include "core/system/zone/ZonePosix.h"
#include "core/base/rtl/DateTime.h"

namespace clocksvc {
namespace {

// What localtime_r says about one instant.
struct Sample {
    long offset = 0;  // seconds east of UTC
    bool daylight = false;
    bool operator==(const Sample&) const = default;
};

struct Change {
    std::time_t at;  // first second of the new state
    Sample before;
    Sample after;
    int month;  // local month (1..12) in which it happens, on the old clock
};

bool SampleAt(std::time_t t, Sample& s) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return false;
    s.offset = tm.tm_gmtoff;
    s.daylight = tm.tm_isdst > 0;
    return true;
}

int LocalMonthAt(std::time_t t) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return tm.tm_mon + 1;
}

std::int32_t Minutes(long seconds) {
    // Offsets in force today are whole minutes; old local mean times are rounded.
    return static_cast<std::int32_t>(std::lround(static_cast<double>(seconds) / 60.0));
}

std::time_t UtcMidnightOfJanuaryFirst(int year) {
    const std::int64_t days = rtl::DayNumberFromDate(year, 1, 1) - rtl::DayNumberFromDate(1970, 1, 1);
    return static_cast<std::time_t>(days * 86400);
}

// Sampling steps: a week finds the changes of every zone in use today (they lie weeks or
// months apart); 12 hours, which no two real changes come closer than, is the fallback.
constexpr std::time_t kCoarseStep = 7 * 86400;
constexpr std::time_t kFineStep = 12 * 3600;

// Every change of offset or daylight flag in [from, to] that sampling every kStep seconds
// sees, bisected to the second.
std::vector<Change> ChangesBetween(std::time_t from, std::time_t to, std::time_t kStep) {
    std::vector<Change> changes;
    std::time_t lo = from;
    Sample a;
    if (!SampleAt(lo, a)) return changes;
    while (lo < to) {
        std::time_t hi = std::min<std::time_t>(lo + kStep, to);
        Sample b;
        if (!SampleAt(hi, b)) break;
        if (b == a) {
            lo = hi;
            continue;
        }
        while (hi - lo > 1) {
            const std::time_t mid = lo + (hi - lo) / 2;
            Sample m;
            if (!SampleAt(mid, m)) return changes;
            if (m == a) {
                lo = mid;
            } else {
                hi = mid;
                b = m;
            }
        }
        changes.push_back({hi, a, b, LocalMonthAt(hi - 1)});
        lo = hi;
        a = b;
    }
    return changes;
}

bool IsToDaylight(const Change& c) { return !c.before.daylight && c.after.daylight; }
bool IsToStandard(const Change& c) { return c.before.daylight && !c.after.daylight; }

class PosixZoneSource final : public ZoneSource {
public:
    ZoneState Query(TimeZoneRecord& record) override { return QuerySystemZoneAt(std::time(nullptr), record); }
};

// The bias that the record and state put in force, in minutes (UTC = local + bias).
std::int64_t BiasInForce(ZoneState state, const TimeZoneRecord& r) {
    std::int64_t bias = r.Bias;
    if (state == ZoneState::Standard && r.StandardMonth != 0) bias += r.StandardBias;
    if (state == ZoneState::Daylight && r.DaylightMonth != 0) bias += r.DaylightBias;
    return bias;
}

ZoneState QueryWithStep(std::time_t when, const std::tm& now, TimeZoneRecord& record, std::time_t step);

}  // namespace

ZoneState QuerySystemZoneAt(std::time_t when, TimeZoneRecord& record) {
    record = TimeZoneRecord{};
    // localtime_r need not look at TZ again by itself; the zone is re-read on every query.
    tzset();
    std::tm now{};
    if (localtime_r(&when, &now) == nullptr) return ZoneState::Invalid;
    // The coarse scan costs a tenth of the fine one. Its record must give the offset in
    // force now, which is what the record is for; where it does not (changes closer than a
    // week that the coarse scan half saw), the fine scan decides.
    const ZoneState coarse = QueryWithStep(when, now, record, kCoarseStep);
    if (BiasInForce(coarse, record) == -Minutes(now.tm_gmtoff)) return coarse;
    record = TimeZoneRecord{};
    return QueryWithStep(when, now, record, kFineStep);
}

namespace {

ZoneState QueryWithStep(std::time_t when, const std::tm& now, TimeZoneRecord& record, std::time_t step) {
    const Sample current{now.tm_gmtoff, now.tm_isdst > 0};

    // The local year, bounded on the current offset: a change within hours of New Year
    // belongs to whichever year its local time says.
    const int year = now.tm_year + 1900;
    const std::time_t yearStart = UtcMidnightOfJanuaryFirst(year) - current.offset;
    const std::time_t yearEnd = UtcMidnightOfJanuaryFirst(year + 1) - current.offset;
    const std::vector<Change> changes = ChangesBetween(yearStart, yearEnd, step);

    const bool hasRules =
        std::any_of(changes.begin(), changes.end(), [](const Change& c) { return IsToDaylight(c) || IsToStandard(c); });
    if (!hasRules) {
        // No daylight saving this year (or daylight time all year round): the offset in
        // force is the base bias. A change of the standard offset shows from its moment on.
        record.Bias = -Minutes(current.offset);
        return ZoneState::Unknown;
    }

    const Change* lastToDaylightBefore = nullptr;
    const Change* lastToStandardBefore = nullptr;
    const Change* nextToDaylightAfter = nullptr;
    const Change* nextToStandardAfter = nullptr;
    for (const Change& c : changes) {
        if (c.at <= when) {
            if (IsToDaylight(c)) lastToDaylightBefore = &c;
            if (IsToStandard(c)) lastToStandardBefore = &c;
        } else {
            if (IsToDaylight(c) && nextToDaylightAfter == nullptr) nextToDaylightAfter = &c;
            if (IsToStandard(c) && nextToStandardAfter == nullptr) nextToStandardAfter = &c;
        }
    }

    // The standard and daylight offsets nearest to the moment asked about.
    long standardOffset = current.offset;
    long daylightOffset = current.offset;
    if (current.daylight) {
        if (lastToDaylightBefore != nullptr) {
            standardOffset = lastToDaylightBefore->before.offset;
        } else if (nextToStandardAfter != nullptr) {
            standardOffset = nextToStandardAfter->after.offset;
        }
    } else {
        if (nextToDaylightAfter != nullptr) {
            daylightOffset = nextToDaylightAfter->after.offset;
        } else if (lastToStandardBefore != nullptr) {
            daylightOffset = lastToStandardBefore->before.offset;
        }
    }

    record.Bias = -Minutes(standardOffset);
    record.StandardBias = 0;
    record.DaylightBias = -Minutes(daylightOffset) - record.Bias;  // -60 for the usual hour
    for (const Change& c : changes) {
        const auto month = static_cast<std::uint16_t>(c.month);
        if (record.StandardMonth == 0 && IsToStandard(c)) record.StandardMonth = month;
        if (record.DaylightMonth == 0 && IsToDaylight(c)) record.DaylightMonth = month;
    }

    if (!current.daylight) {
        // StandardBias is 0, so the standard month cannot change the result.
        return ZoneState::Standard;
    }
    if (record.DaylightMonth == 0) {
        // Daylight time began last year and ends this year for good: take the month in
        // which it began, so that the daylight bias still counts.
        const std::vector<Change> earlier = ChangesBetween(yearStart - 400 * 86400, yearStart, step);
        int month = now.tm_mon + 1;
        for (const Change& c : earlier) {
            if (IsToDaylight(c)) month = c.month;
        }
        record.DaylightMonth = static_cast<std::uint16_t>(month);
    }
    return ZoneState::Daylight;
}

}  // namespace

ZoneSource& SystemZoneSource() {
    static PosixZoneSource source;
    return source;
}

}  // namespace clocksvc
