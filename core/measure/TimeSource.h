#pragma once
// The time-source layer: one call from a parsed server address to one measurement, with
// the protocol the address names (the Time Protocol over TCP or UDP, SNTP). Both front
// ends measure here; the protocol clients below only measure, and nothing here sets the
// clock.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/protocols/sntp/SntpClient.h"
#include "core/measure/Measurement.h"
#include "core/measure/NtsMeasurer.h"
#include "core/measure/ServerAddress.h"
#include "core/protocols/rfc868/IdTime.h"
#include "core/protocols/rfc868/UdpTime.h"

namespace sources {

class TimeSource {
public:
    // Measures with the given clients and their settings (ports, bounds, base date); a
    // client left out is made here with its defaults. The clients must outlive this.
    explicit TimeSource(timeclient::TIdTime* tcp = nullptr, sntp::TSntpClient* sntp = nullptr,
                        timeclient::TUdpTime* udp = nullptr);
    // The same with clients of its own, kept for its lifetime.
    TimeSource(std::unique_ptr<timeclient::TIdTime> tcp, std::unique_ptr<sntp::TSntpClient> sntp,
               std::unique_ptr<timeclient::TUdpTime> udp);
    ~TimeSource();
    TimeSource(const TimeSource&) = delete;
    TimeSource& operator=(const TimeSource&) = delete;

    // One query of the server the address names. The client keeps the host (TCP: as given,
    // blanks too). An address with a port lends it to the client for this query; one without
    // asks on the client's own port. Never raises: a failure of any kind, an address that
    // names nothing usable and a want of memory (cause NoResources) included, is the
    // measurement's failure.
    Measurement Measure(const ServerAddress& address);

    // The authorities an NTS key exchange trusts: a PEM file, or the system's when empty.
    void SetNtsCaFile(std::string path) { ntsCaFile_ = std::move(path); }
    // While why is not empty every NTS query fails at once with it (nts::ENtsTrust, detail
    // "trust-setting"), no server asked: the authorities meant are not known, and the
    // system's would trust more than was meant.
    void RefuseNts(std::string why) { ntsRefusal_ = std::move(why); }

private:
    // Points the client of the address's protocol at its host and port before it asks.
    // Nothing for an Invalid address.
    void pointClientAt(const ServerAddress& address);
    // Measure's work; raises only when m cannot be named for want of memory.
    void MeasureInto(Measurement& m, const ServerAddress& address);

    std::unique_ptr<timeclient::TIdTime> ownTcp_;
    std::unique_ptr<sntp::TSntpClient> ownSntp_;
    std::unique_ptr<timeclient::TUdpTime> ownUdp_;
    timeclient::TIdTime* tcp_;
    sntp::TSntpClient* sntp_;
    timeclient::TUdpTime* udp_;
    std::optional<std::uint16_t> tcpOwnPort_;  // the TCP client's own port while an address lends it another
    // Made at the first NTS query and kept, with its keys and cookies, for the next ones;
    // it takes the SNTP client's read bound and the TCP client's connect bound.
    std::unique_ptr<NtsMeasurer> nts_;
    std::string ntsCaFile_;
    std::string ntsRefusal_;
};

// The bounds of a query, in milliseconds: each wait for the answer, and the connect.
constexpr std::int32_t kDefaultReadTimeoutMs = net::kDefaultReadTimeoutMs;
constexpr std::int32_t kDefaultConnectTimeoutMs = timeclient::kDefaultConnectTimeoutMs;

// The settings of a one-off measurement (sarnovik-cli: one per host).
struct Settings {
    std::uint16_t port = 0;                                    // 0: the protocol's own port
    std::int32_t readTimeoutMs = kDefaultReadTimeoutMs;        // each wait for the answer
    std::int32_t connectTimeoutMs = kDefaultConnectTimeoutMs;  // TCP; 0 leaves it to the system
    rtl::TDateTime baseDate = 2.0;                             // the Time Protocol's count 0
    std::string ntsCaFile;  // NTS: the authorities to trust, a PEM file; empty: the system's
};

// A time source with clients of its own, set up as the settings say: an address without a
// port asks on settings.port, or on the protocol's own port when that is 0.
std::unique_ptr<TimeSource> MakeTimeSource(const Settings& settings);

// One Time Protocol query with the client as it stands (its own host and port): the
// measurement Measure makes, except that what the query or the zone raises passes on. For
// the client's own SyncTime, which raises where DateTime raises.
Measurement MeasureRaising(timeclient::TIdCustomTime& client);

// One query with a time source made for it (MakeTimeSource). Never raises.
Measurement MeasureOnce(const ServerAddress& address, const Settings& settings);

}  // namespace sources
