/*
 * Sorts what went wrong in a query into one FailureCause. CauseOfCurrentException goes by the type
 * of the exception in flight and hands socket errors on to a table of Windows Sockets codes.
 * CauseOf works later, on the finished Measurement, and falls back on the stored cause only when
 * no answer is there.
 */
#include "core/measure/FailureCause.h"

#include <new>

#include "core/base/net/IdException.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/WsaCodes.h"
#include "core/measure/Measurement.h"
#include "core/measure/ServerAddress.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/rfc868/UdpTime.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "core/system/zone/LocalUtcOffset.h"

namespace sources {
namespace {

using namespace net::wsa;

// Several codes share a cause when they call for the same action, and a code not listed becomes
// Other. For example, 11001 and 11004 both give NoSuchHost, while 11002 gives NameLookupFailed.
FailureCause CauseOfSocketCode(std::int32_t code) {
    switch (code) {
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
            return FailureCause::NoSuchHost;
        case WSATRY_AGAIN:
        case WSANO_RECOVERY:
            return FailureCause::NameLookupFailed;
        case WSAECONNREFUSED:
        case WSAECONNRESET:  // a reset instead of the answer; on Windows a closed UDP port too
            return FailureCause::Refused;
        case WSAETIMEDOUT:
            return FailureCause::NoAnswer;
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
        case WSAEHOSTUNREACH:
            return FailureCause::Unreachable;
        case WSAEMFILE:
        case WSAENOBUFS:
            return FailureCause::NoResources;
        default:
            return FailureCause::Other;
    }
}

}  // namespace

FailureCause CauseOfCurrentException() {
    // The most derived classes first: each catch takes its subclasses too.
    try {
        // Rethrows the caller's exception so that the handlers below can sort it by type. With
        // none in flight this ends the program through std::terminate, and the final catch does
        // not help.
        throw;
    } catch (const sntp::ESntpKissOfDeath&) {
        return FailureCause::KissOfDeath;
    } catch (const sntp::ESntpNotSynchronised&) {
        return FailureCause::NotSynchronised;
    } catch (const nts::ENtsBadAnswer&) {
        return FailureCause::NotAuthenticated;
    } catch (const sntp::ESntpBadAnswer&) {
        return FailureCause::BadAnswer;
    } catch (const timeclient::EUdpTimeBadAnswer&) {
        return FailureCause::BadAnswer;
    } catch (const nts::ENtsCertificate&) {
        return FailureCause::Certificate;
    } catch (const nts::ENtsKeyExchange&) {
        return FailureCause::KeyExchange;
    } catch (const EServerAddress&) {
        return FailureCause::BadAddress;
    } catch (const net::EIdNotAnIPv4Address&) {
        // A text made of numbers that is no dotted address is the address's fault, not the name's.
        return FailureCause::BadAddress;
    } catch (const net::EIdSocketError& e) {
        // The type alone says too little here, so the code decides: 10061 gives Refused, 10060
        // gives NoAnswer, the same cause as a read timeout below.
        return CauseOfSocketCode(e.LastError());
    } catch (const net::EIdPortRequired&) {
        return FailureCause::BadAddress;
    } catch (const net::EIdHostRequired&) {
        return FailureCause::NoAddress;
    } catch (const net::EIdReadTimeout&) {
        return FailureCause::NoAnswer;
    } catch (const net::EIdConnClosedGracefully&) {
        // A server that closes without an answer gets the same cause as a count of 0 in CauseOf.
        return FailureCause::NoTime;
    } catch (const clocksvc::EIdFailedToRetreiveTimeZoneInfo&) {
        return FailureCause::NoZone;
    } catch (const std::bad_alloc&) {
        return FailureCause::NoResources;
    } catch (...) {
        return FailureCause::Other;
    }
}

// The answers are tested before failure.cause, whose default is Other even in a measurement that
// succeeded.
FailureCause CauseOf(const Measurement& m) {
    if (m.ntp) return FailureCause::None;
    if (m.answer) return m.answer->count == 0 ? FailureCause::NoTime : FailureCause::None;
    return m.failure.cause;
}

std::string SocketErrorWords(std::int32_t code) { return net::SystemErrorText(code); }

}  // namespace sources
