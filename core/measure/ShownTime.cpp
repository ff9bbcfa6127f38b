#include "core/measure/ShownTime.h"

#include "core/protocols/rfc868/TimeConversion.h"

namespace sources {

rtl::TDateTime ShownDateTime(const CountReading& r) {
    if (r.count == 0 || r.receivedUnixNs == 0) return r.datetime;
    const std::int64_t era = timeclient::CountEraNear(r.count, r.roundTripDelayMs, r.baseDate, r.receivedUnixNs / 1000);
    if (era == 0) return r.datetime;
    // An era is 2^32 s; summed in extended precision and rounded once.
    return static_cast<double>(static_cast<long double>(r.datetime) +
                               static_cast<long double>(era) * 4294967296.0L / 86400.0L);
}

}  // namespace sources
