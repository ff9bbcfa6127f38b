#include "core/system/zone/LocalUtcOffset.h"

#include "core/base/rtl/DateTime.h"

namespace clocksvc {
namespace {

// The system's zone unless a test installs a fake.
rtl::Seam<ZoneSource> g_seam(SystemZoneSource);

}  // namespace

rtl::Seam<ZoneSource>& ZoneSeam() { return g_seam; }

double LocalUtcOffsetFor(ZoneState state, const TimeZoneRecord& record) {
    std::int64_t bias = 0;  // wide, so that extreme record values cannot overflow the sum
    switch (state) {
        case ZoneState::Unknown:
            bias = record.Bias;
            break;
        case ZoneState::Standard:
            bias = record.Bias;
            if (record.StandardMonth != 0) bias += record.StandardBias;
            break;
        case ZoneState::Daylight:
            bias = record.Bias;
            if (record.DaylightMonth != 0) bias += record.DaylightBias;
            break;
        default:
            throw EIdFailedToRetreiveTimeZoneInfo("Failed attempting to retrieve time zone information.");
    }

    const std::int64_t m = bias < 0 ? -bias : bias;
    const std::int64_t hours = m / 60;
    const std::int64_t minutes = m % 60;
    // EncodeTime refuses 24 hours or more; clamp first so that a huge bias cannot wrap
    // into range when narrowed.
    const unsigned h = hours > 24 ? 24u : static_cast<unsigned>(hours);
    const double fraction = rtl::EncodeTime(h, static_cast<unsigned>(minutes), 0, 0);
    // West of Greenwich the offset is negative; a bias of 0 keeps +0.0.
    return bias > 0 ? 0.0 - fraction : fraction;
}

double LocalUtcOffset() {
    TimeZoneRecord record;
    const ZoneState state = g_seam.Get().Query(record);
    return LocalUtcOffsetFor(state, record);
}

}  // namespace clocksvc
