// The NTS part of a program built with it: nts::TNtsClient, with OpenSSL underneath.
#include "core/system/zone/LocalUtcOffset.h"
#include "core/protocols/nts/NtsClient.h"
#include "core/protocols/nts/TrustFile.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/measure/NtpAnswerOf.h"
#include "core/measure/NtsMeasurer.h"

namespace sources {
namespace {

// Adapts one nts::TNtsClient to the calls TimeSource makes: Configure before each Measure,
// NameNtpServer only after a failure. The client lives as long as this object, so what it holds
// after one query is still there for the next.
class OpenSslNtsMeasurer final : public NtsMeasurer {
public:
    void Configure(const std::string& host, std::uint16_t port, std::int32_t timeoutMs, std::int32_t connectTimeoutMs,
                   const std::string& caFile) override {
        client_.SetHost(host);
        client_.SetPort(port);
        client_.SetTimeout(timeoutMs);
        client_.SetConnectTimeout(connectTimeoutMs);
        client_.SetCaFile(caFile);
    }

    SntpReading Measure() override {
        // Whatever Query raises leaves here before a reading exists; TimeSource turns it into the
        // measurement's failure.
        const nts::NtsResult result = client_.Query();
        SntpReading r;
        r.host = client_.Host();
        r.port = client_.Port();
        r.result = NtpAnswerOf(result.sample);
        r.authenticated = true;
        r.ntpHost = result.ntpHost;
        r.ntpPort = result.ntpPort;
        // One offset serves both times, so a zone change between two lookups cannot slip into
        // their difference.
        r.zoneOffset = clocksvc::LocalUtcOffset();
        r.networkTime = r.result.NetworkTimeUtc() + r.zoneOffset;
        r.system = sntp::UnixNsToDateTime(r.result.localReceiveUnixNs) + r.zoneOffset;
        return r;
    }

    void NameNtpServer(Failure& failure) const override {
        // Without an NTP host asked, the failure's own fields stay as they were.
        if (client_.NtpHostAsked().empty()) return;
        failure.ntpHost = client_.NtpHostAsked();
        failure.ntpPort = client_.NtpPortAsked();
    }

private:
    nts::TNtsClient client_;
};

}  // namespace

std::unique_ptr<NtsMeasurer> MakeNtsMeasurer() { return std::make_unique<OpenSslNtsMeasurer>(); }

bool NtsAvailable() { return true; }

void StartNts(const std::string& caFile) {
    nts::StartTls();
    // An empty path stands for the system's authorities: there is no file to prepare.
    if (!caFile.empty()) nts::PrepareTrustFile(caFile);
}

}  // namespace sources
