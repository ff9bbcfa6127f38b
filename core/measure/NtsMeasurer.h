#pragma once
// The NTS client as the time-source layer uses it. NTS needs OpenSSL, and loading OpenSSL
// costs more than a whole query, so it is a part of its own: a program that asks with NTS
// links sources_nts (nts_measurer_openssl.cpp); one that never does links sources_no_nts
// (nts_measurer_none.cpp), whose factory gives nothing. sarnovik-cli is built both ways.

#include <cstdint>
#include <memory>
#include <string>

#include "core/measure/Measurement.h"

namespace sources {

class NtsMeasurer {
public:
    virtual ~NtsMeasurer() = default;
    // The key-exchange server, its port, the bounds and the authorities to trust (empty:
    // the system's); as nts::TNtsClient takes them.
    virtual void Configure(const std::string& host, std::uint16_t port, std::int32_t timeoutMs,
                           std::int32_t connectTimeoutMs, const std::string& caFile) = 0;
    // One authenticated exchange (a key exchange first when no cookie is held): the SNTP
    // reading of the answer, authenticated, with the NTP server the key exchange named.
    // Raises what nts::TNtsClient::Query raises.
    virtual SntpReading Measure() = 0;
    // After a Measure that raised: the NTP server it asked after the key exchange, so that
    // the failure names it (failure.ntpHost, failure.ntpPort); unchanged when it failed at
    // the key exchange.
    virtual void NameNtpServer(Failure& failure) const = 0;
};

// An NTS client, kept with its keys and cookies for as long as it lives; nullptr in a
// program built without NTS.
std::unique_ptr<NtsMeasurer> MakeNtsMeasurer();
// Whether this program was built with NTS.
bool NtsAvailable();
// Starts what NTS stands on (OpenSSL) and reads the authorities of caFile (empty: the
// system's) on the calling thread, before NTS queries run on many threads at once
// (nts::StartTls, nts::PrepareTrustFile); nothing in a program built without NTS.
void StartNts(const std::string& caFile);

}  // namespace sources
