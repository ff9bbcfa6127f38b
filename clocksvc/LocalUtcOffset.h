#pragma once
// LocalUtcOffset: local time minus UTC at the moment of the call, in days (a TDateTime
// difference), positive east of Greenwich, always a whole number of minutes.

#include <cstdint>

#include "platform/net/IdException.h"
#include "platform/rtl/Seam.h"

namespace clocksvc {

// Zone states, as the zone query reports them.
constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;            // the zone has no daylight-saving rules
constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;           // standard time in force
constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;           // daylight time in force
constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;  // the query failed

// The fields of the zone record that the offset uses. Biases in minutes, with
// UTC = local time + bias (negative east of Greenwich).
struct TimeZoneRecord {
    std::int32_t Bias = 0;
    std::uint16_t StandardMonth = 0;  // month of the change to standard time; 0 = none
    std::int32_t StandardBias = 0;
    std::uint16_t DaylightMonth = 0;  // month of the change to daylight time; 0 = none
    std::int32_t DaylightBias = 0;
};

RTL_DECLARE_EXCEPTION(EIdFailedToRetreiveTimeZoneInfo, net::EIdException);

// Where the zone comes from: the system's zone, or a fake in tests.
class ZoneSource {
public:
    virtual ~ZoneSource() = default;
    // Fills the record and returns the zone state at the moment of the call.
    virtual std::uint32_t Query(TimeZoneRecord& record) = 0;
};

// The operating system's zone (honours TZ on POSIX).
ZoneSource& SystemZoneSource();

// The seam LocalUtcOffset reads.
rtl::Seam<ZoneSource>& ZoneSeam();

// Installs a zone source for the lifetime of this object.
class ScopedZoneSource : public rtl::ScopedOverride<ZoneSource> {
public:
    explicit ScopedZoneSource(ZoneSource& source) : ScopedOverride(ZoneSeam(), source) {}
};

// The offset for a given state and record. Raises EIdFailedToRetreiveTimeZoneInfo for a
// state other than 0, 1, 2, and rtl::EConvertError for an effective bias of 24 h or more.
double LocalUtcOffsetFor(std::uint32_t state, const TimeZoneRecord& record);

// The offset now, from the installed zone source (the system's by default).
double LocalUtcOffset();

}  // namespace clocksvc
