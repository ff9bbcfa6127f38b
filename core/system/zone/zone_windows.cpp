// The zone query on Windows: GetTimeZoneInformation gives the state and the record
// directly, in the same sign convention (UTC = local time + bias).
// Ours first: windows.h defines the same constant names as macros.
#include "core/system/zone/LocalUtcOffset.h"

#include <windows.h>

namespace clocksvc {
namespace {

class WindowsZoneSource final : public ZoneSource {
public:
    ZoneState Query(TimeZoneRecord& record) override {
        TIME_ZONE_INFORMATION tzi{};
        const DWORD state = GetTimeZoneInformation(&tzi);
        record.Bias = tzi.Bias;
        record.StandardMonth = tzi.StandardDate.wMonth;
        record.StandardBias = tzi.StandardBias;
        record.DaylightMonth = tzi.DaylightDate.wMonth;
        record.DaylightBias = tzi.DaylightBias;
        return static_cast<ZoneState>(state);  // the same numbers: TIME_ZONE_ID_*
    }
};

}  // namespace

ZoneSource& SystemZoneSource() {
    static WindowsZoneSource source;
    return source;
}

}  // namespace clocksvc
