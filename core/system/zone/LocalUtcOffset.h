#pragma once
// LocalUtcOffset: local time minus UTC at the moment of the call, in days (a TDateTime
// difference), positive east of Greenwich, always a whole number of minutes.

#include <cstdint>

#include "core/base/rtl/Exception.h"
#include "core/base/rtl/Seam.h"

namespace clocksvc {

// The zone's state at the moment of the query. The numbers are those the Windows zone
// query returns, so that its answer can be taken as it is; any other number is a failed
// query too.
enum class ZoneState : std::uint32_t {
    Unknown = 0,           // the zone has no daylight-saving rules
    Standard = 1,          // standard time in force
    Daylight = 2,          // daylight time in force
    Invalid = 0xFFFFFFFFu  // the query failed
};

// The fields of the zone record that the offset uses. Biases in minutes, with
// UTC = local time + bias (negative east of Greenwich).
struct TimeZoneRecord {
    std::int32_t Bias = 0;
    std::uint16_t StandardMonth = 0;  // month of the change to standard time; 0 = none
    std::int32_t StandardBias = 0;
    std::uint16_t DaylightMonth = 0;  // month of the change to daylight time; 0 = none
    std::int32_t DaylightBias = 0;
};

RTL_DECLARE_EXCEPTION(EIdFailedToRetreiveTimeZoneInfo, rtl::EIdException);

// Where the zone comes from: the system's zone, or a fake in tests.
class ZoneSource {
public:
    virtual ~ZoneSource() = default;
    // Fills the record and returns the zone state at the moment of the call.
    virtual ZoneState Query(TimeZoneRecord& record) = 0;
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
// state other than Unknown, Standard and Daylight, and rtl::EConvertError for an effective bias of 24 h or more.
double LocalUtcOffsetFor(ZoneState state, const TimeZoneRecord& record);

// The offset now, from the installed zone source (the system's by default).
double LocalUtcOffset();

}  // namespace clocksvc
