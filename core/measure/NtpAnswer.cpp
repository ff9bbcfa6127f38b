/*
 * Derives readable values from the raw nanoseconds and powers of two in an NtpAnswer, and fills
 * one from the SNTP client's result.
 */
#include "core/measure/NtpAnswer.h"

#include <cmath>

#include "core/measure/NtpAnswerOf.h"
#include "core/protocols/sntp/NtpTime.h"

namespace sources {

// A precisionLog2 of -20 gives about 0.95 microseconds.
double NtpAnswer::PrecisionSeconds() const { return std::ldexp(1.0, precisionLog2); }

rtl::TDateTime NtpAnswer::ServerTransmitUtc() const { return sntp::UnixNsToDateTime(serverTransmitUnixNs); }

// The offset is added in whole nanoseconds, before the conversion to a date-time.
rtl::TDateTime NtpAnswer::NetworkTimeUtc() const { return sntp::UnixNsToDateTime(localReceiveUnixNs + offsetNs); }

std::int64_t NtpAnswer::StepMicroseconds() const { return sntp::ClockStepMicroseconds(offsetNs); }

// Copies field by field: a field added to NtpAnswer keeps its default until it is copied here too.
NtpAnswer NtpAnswerOf(const sntp::SntpResult& r) {
    NtpAnswer a;
    a.offsetNs = r.offsetNs;
    a.delayNs = r.delayNs;
    a.stratum = r.stratum;
    a.leap = r.leap;
    a.version = r.version;
    a.precisionLog2 = r.precisionLog2;
    a.pollLog2 = r.pollLog2;
    a.referenceId = r.referenceId;
    a.reference = r.reference;
    a.rootDelaySeconds = r.rootDelaySeconds;
    a.rootDispersionSeconds = r.rootDispersionSeconds;
    a.serverTransmitUnixNs = r.serverTransmitUnixNs;
    a.localReceiveUnixNs = r.localReceiveUnixNs;
    a.server = r.server;
    return a;
}

}  // namespace sources
