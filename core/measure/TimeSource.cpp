#include "core/measure/TimeSource.h"

#include <chrono>
#include <exception>
#include <new>

#include "core/system/zone/LocalUtcOffset.h"
#include "core/base/net/IdException.h"
#include "core/base/rtl/Clocks.h"
#include "core/base/rtl/Exception.h"
#include "core/base/rtl/Now.h"
#include "core/measure/FailureCause.h"
#include "core/measure/NtpAnswerOf.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "core/protocols/rfc868/IdTime.h"
#include "core/protocols/rfc868/TimeConversion.h"

namespace sources {
namespace {

// NTS asked of a program built without it.
RTL_DECLARE_EXCEPTION(ENtsUnavailable, rtl::EIdException);

std::uint16_t NtsPort(const ServerAddress& address) {
    return address.port != 0 ? address.port : DefaultPort(ServerProtocol::Nts);
}

// The exception in flight as a Failure. Called from a catch block only.
Failure CurrentFailure(const std::string& host, std::uint16_t port) {
    Failure f;
    f.host = host;
    f.port = port;
    f.cause = CauseOfCurrentException();
    try {
        throw;
    } catch (const sntp::ESntpKissOfDeath& e) {
        f.className = e.ClassName();
        f.message = e.Message();
        f.kissCode = e.Code();
    } catch (const net::EIdSocketError& e) {
        f.className = e.ClassName();
        f.message = e.Message();
        f.lastError = e.LastError();
    } catch (const rtl::Exception& e) {
        f.className = e.ClassName();
        f.message = e.Message();
        f.detail = e.Detail();
    } catch (const std::bad_alloc&) {
        f.className = "Exception";
        f.message = "Out of memory.";
    } catch (const std::exception& e) {
        f.className = "Exception";
        f.message = e.what();
    } catch (...) {
        f.className = "Exception";
        f.message = "an unknown failure";
    }
    return f;
}

// What is known of a query that ran out of memory while it failed: texts short enough to
// take none of their own.
Failure OutOfMemory(std::uint16_t port) noexcept {
    Failure f;
    f.port = port;
    f.cause = FailureCause::NoResources;
    f.className = "Exception";
    f.message = "Out of memory.";
    return f;
}

// The exception in flight as m's failure. Called from a catch block only; never raises.
void FailWithCurrentException(Measurement& m, const std::string& host, const NtsMeasurer* nts) noexcept {
    try {
        m.failure = CurrentFailure(host, m.port);
        if (nts != nullptr) nts->NameNtpServer(m.failure);
    } catch (...) {
        m.failure = OutOfMemory(m.port);
    }
}

// One Time Protocol exchange, keeping the count beside the date-time made of it.
template <typename Client>
CountReading ReadCount(Client& client, const std::string& host) {
    CountReading r;
    r.host = host;
    r.port = client.Port();
    rtl::ClockSource& clocks = rtl::CurrentClockSource();
    const std::int64_t start = clocks.MonotonicNs();
    r.count = client.DateTimeCard();
    r.receivedUnixNs = clocks.RealTimeNs();
    r.exchangeNs = clocks.MonotonicNs() - start;
    r.roundTripDelayMs = client.RoundTripDelay();
    r.baseDate = client.BaseDate();
    // A count of 0 is no time: exactly 0.0, and the zone is not asked.
    if (r.count != 0) {
        r.zoneOffset = clocksvc::LocalUtcOffset();
        r.datetime = timeclient::CountToDateTime(r.count, r.roundTripDelayMs, r.baseDate, r.zoneOffset);
    }
    return r;
}

// The local clock read after a query that answered, so that both times tell the moment it
// ended.
void ReadClockAfter(Measurement& m) {
    m.clockAfter = rtl::Now();
    if (m.answer) m.answer->system = m.clockAfter;
}

// The failure is named even when the query succeeded: a later step may still fail in its
// name. And how long the whole query took.
void Conclude(Measurement& m, const std::string& host, std::chrono::steady_clock::time_point start) {
    m.failure.host = host;
    m.failure.port = m.port;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

SntpReading ReadSntp(sntp::TSntpClient& client, const std::string& host) {
    SntpReading r;
    r.host = host;
    r.port = client.Port();
    r.result = NtpAnswerOf(client.Query());
    // Both clocks at the moment the answer came in, so that they differ by the offset.
    r.zoneOffset = clocksvc::LocalUtcOffset();
    r.networkTime = r.result.NetworkTimeUtc() + r.zoneOffset;
    r.system = sntp::UnixNsToDateTime(r.result.localReceiveUnixNs) + r.zoneOffset;
    return r;
}

}  // namespace

TimeSource::TimeSource(timeclient::TIdTime* tcp, sntp::TSntpClient* sntp, timeclient::TUdpTime* udp) {
    if (tcp == nullptr) tcp = (ownTcp_ = std::make_unique<timeclient::TIdTime>()).get();
    if (sntp == nullptr) sntp = (ownSntp_ = std::make_unique<sntp::TSntpClient>()).get();
    if (udp == nullptr) udp = (ownUdp_ = std::make_unique<timeclient::TUdpTime>()).get();
    tcp_ = tcp;
    sntp_ = sntp;
    udp_ = udp;
}

TimeSource::TimeSource(std::unique_ptr<timeclient::TIdTime> tcp, std::unique_ptr<sntp::TSntpClient> sntp,
                       std::unique_ptr<timeclient::TUdpTime> udp)
    : TimeSource(tcp.get(), sntp.get(), udp.get()) {
    if (tcp) ownTcp_ = std::move(tcp);
    if (sntp) ownSntp_ = std::move(sntp);
    if (udp) ownUdp_ = std::move(udp);
}

TimeSource::~TimeSource() = default;

Measurement TimeSource::Measure(const ServerAddress& address) {
    Measurement m;
    try {
        MeasureInto(m, address);
    } catch (...) {
        // Only naming the outcome can raise here, and only for want of memory.
        m.answer.reset();
        m.ntp.reset();
        m.failure = OutOfMemory(m.port);
    }
    return m;
}

void TimeSource::MeasureInto(Measurement& m, const ServerAddress& address) {
    m.host = address.host;
    m.protocol = address.protocol;
    m.port = address.port;
    const auto start = std::chrono::steady_clock::now();
    try {
        pointClientAt(address);
        switch (address.protocol) {
            case ServerProtocol::TimeProtocol:
                m.port = tcp_->Port();
                m.answer = ReadCount(*tcp_, address.host);
                break;
            case ServerProtocol::TimeProtocolUdp:
                m.port = udp_->Port();
                m.answer = ReadCount(*udp_, address.host);
                break;
            case ServerProtocol::Sntp:
                m.port = sntp_->Port();
                m.ntp = ReadSntp(*sntp_, address.host);
                break;
            case ServerProtocol::Nts:
                m.port = NtsPort(address);
                if (!ntsRefusal_.empty()) throw nts::ENtsTrust(nts::ENtsTrust::Source::Setting, ntsRefusal_);
                if (!nts_) throw ENtsUnavailable("this program was built without NTS");
                m.ntp = nts_->Measure();
                break;
            case ServerProtocol::Invalid:
                throw EServerAddress("'" + address.host + "' names no time server that can be asked");
        }
        ReadClockAfter(m);
    } catch (...) {
        m.answer.reset();
        m.ntp.reset();
        FailWithCurrentException(m, address.host, address.protocol == ServerProtocol::Nts ? nts_.get() : nullptr);
    }
    // The server as its client reached it: NTS's NTP server from the answer alone.
    switch (address.protocol) {
        case ServerProtocol::TimeProtocol:
            m.peer = tcp_->Peer();
            break;
        case ServerProtocol::TimeProtocolUdp:
            m.peer = udp_->Peer();
            break;
        case ServerProtocol::Sntp:
            m.peer = sntp_->Peer();
            break;
        case ServerProtocol::Nts:
            if (m.ntp) m.peer = m.ntp->result.server;
            break;
        case ServerProtocol::Invalid:
            break;
    }
    // Named even when the query succeeded: a later step may still fail in its name.
    Conclude(m, address.host, start);
}

void TimeSource::pointClientAt(const ServerAddress& address) {
    switch (address.protocol) {
        case ServerProtocol::TimeProtocol:
            tcp_->SetHost(address.host);
            // "host:port" lends the client a port for as long as such addresses are asked; a
            // plain host asks on the client's own port again.
            if (address.port != 0) {
                if (!tcpOwnPort_) tcpOwnPort_ = tcp_->Port();
                tcp_->SetPort(address.port);
            } else if (tcpOwnPort_) {
                tcp_->SetPort(*tcpOwnPort_);
                tcpOwnPort_.reset();
            }
            break;
        case ServerProtocol::TimeProtocolUdp:
            udp_->SetHost(address.host);
            if (address.port != 0) udp_->SetPort(address.port);
            break;
        case ServerProtocol::Sntp:
            sntp_->SetHost(address.host);
            if (address.port != 0) sntp_->SetPort(address.port);
            break;
        case ServerProtocol::Nts:
            // Made once and kept, with its keys and cookies; nothing in a program without NTS.
            if (!nts_) nts_ = MakeNtsMeasurer();
            if (nts_)
                nts_->Configure(address.host, NtsPort(address), sntp_->Timeout(), tcp_->ConnectTimeout(), ntsCaFile_);
            break;
        case ServerProtocol::Invalid:
            break;
    }
}

Measurement MeasureRaising(timeclient::TIdCustomTime& client) {
    Measurement m;
    m.host = client.Host();
    m.port = client.Port();
    m.protocol = ServerProtocol::TimeProtocol;
    const auto start = std::chrono::steady_clock::now();
    m.answer = ReadCount(client, m.host);
    m.peer = client.Peer();
    ReadClockAfter(m);
    Conclude(m, m.host, start);
    return m;
}

std::unique_ptr<TimeSource> MakeTimeSource(const Settings& settings) {
    auto tcp = std::make_unique<timeclient::TIdTime>();
    tcp->SetConnectTimeout(settings.connectTimeoutMs);
    tcp->SetTimeout(settings.readTimeoutMs);
    tcp->SetBaseDate(settings.baseDate);
    auto udp = std::make_unique<timeclient::TUdpTime>();
    udp->SetTimeout(settings.readTimeoutMs);
    udp->SetBaseDate(settings.baseDate);
    auto sntp = std::make_unique<sntp::TSntpClient>();
    sntp->SetTimeout(settings.readTimeoutMs);
    if (settings.port != 0) {
        tcp->SetPort(settings.port);
        udp->SetPort(settings.port);
        sntp->SetPort(settings.port);
    }
    auto source = std::make_unique<TimeSource>(std::move(tcp), std::move(sntp), std::move(udp));
    source->SetNtsCaFile(settings.ntsCaFile);
    return source;
}

namespace {

// The exception in flight as the failure of a query of address that could not start. Called
// from a catch block only; never raises.
Measurement NotMeasured(const ServerAddress& address) noexcept {
    Measurement m;
    m.protocol = address.protocol;
    m.port = address.port;
    FailWithCurrentException(m, address.host, nullptr);
    try {
        m.host = address.host;
    } catch (const std::bad_alloc&) {
    }
    return m;
}

}  // namespace

Measurement MeasureOnce(const ServerAddress& address, const Settings& settings) {
    try {
        return MakeTimeSource(settings)->Measure(address);
    } catch (...) {
        return NotMeasured(address);  // the clients could not be made (no memory for them)
    }
}

}  // namespace sources
