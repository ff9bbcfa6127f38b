#include "core/measure/Offset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/protocols/rfc868/TimeConversion.h"

namespace sources {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

double Offset::LeastSeconds() const {
    const std::int64_t least = std::llabs(offsetNs) - errorNs;
    return least > 0 ? static_cast<double>(offsetNs < 0 ? -least : least) / 1e9 : 0.0;
}

std::optional<Offset> OffsetOf(const CountReading& r) {
    // A count of 0 is no time; a reading without the exchange on our clock is none we made.
    if (r.count == 0 || r.receivedUnixNs == 0) return std::nullopt;
    const std::optional<std::int64_t> second =
        timeclient::CountToUnixMicrosecondsNear(r.count, 0, r.baseDate, r.receivedUnixNs / 1000);
    if (!second) return std::nullopt;
    // The middle of the server's second against the middle of the exchange on our clock.
    Offset o;
    const std::int64_t middle = r.receivedUnixNs - r.exchangeNs / 2;
    o.offsetNs = *second * 1000 + kNsPerSecond / 2 - middle;
    o.errorNs = kNsPerSecond / 2 + std::max<std::int64_t>(0, r.exchangeNs) / 2;
    return o;
}

std::optional<Offset> OffsetOf(const SntpReading& reading, std::int64_t atUnixNs) {
    const NtpAnswer& r = reading.result;
    Offset o;
    o.offsetNs = r.offsetNs;
    const double delay = static_cast<double>(std::max<std::int64_t>(0, r.delayNs));
    const double age = atUnixNs > r.localReceiveUnixNs && r.localReceiveUnixNs != 0
                           ? static_cast<double>(atUnixNs - r.localReceiveUnixNs)
                           : 0.0;
    // RFC 5905's root distance: half the delay to the primary server (ours and the server's
    // root delay, at least MINDISP), the server's root dispersion, and this sample's own
    // dispersion: both clocks' precision and 15 ppm of the exchange and of the time since.
    const double halfDelay = std::max(static_cast<double>(kMinDispersionNs), delay + r.rootDelaySeconds * 1e9) / 2;
    const double dispersion = r.rootDispersionSeconds * 1e9 + r.PrecisionSeconds() * 1e9 +
                              static_cast<double>(kLocalPrecisionNs) + kFrequencyTolerance * (delay + age);
    o.errorNs = std::llround(halfDelay + dispersion) + kOneSampleAllowanceNs;
    return o;
}

std::optional<Offset> OffsetOf(const Measurement& m, std::int64_t atUnixNs) {
    if (m.ntp) return OffsetOf(*m.ntp, atUnixNs);
    if (m.answer) return OffsetOf(*m.answer);
    return std::nullopt;
}

}  // namespace sources
