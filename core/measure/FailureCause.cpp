#include "core/measure/FailureCause.h"

#include "core/base/net/WsaCodes.h"

namespace sources {
namespace {

using namespace net::wsa;

FailureCause CauseOfSocketCode(std::int32_t code) {
    switch (code) {
        case WSAHOST_NOT_FOUND:
        case WSATRY_AGAIN:
        case WSANO_RECOVERY:
        case WSANO_DATA:
            return FailureCause::NoSuchServer;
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
        default:
            return FailureCause::Other;
    }
}

}  // namespace

FailureCause CauseOf(const Measurement& m) {
    if (m.ntp) return FailureCause::None;
    if (m.answer) return m.answer->count == 0 ? FailureCause::NoTime : FailureCause::None;
    const Failure& f = m.failure;
    if (!f.kissCode.empty()) return FailureCause::KissOfDeath;
    // A text made of numbers that is no dotted address is the address's fault, not the name's.
    if (f.className == "EServerAddress" || f.className == "EIdNotAnIPv4Address" || f.className == "EIdPortRequired")
        return FailureCause::BadAddress;
    if (f.className == "EIdHostRequired") return FailureCause::NoAddress;
    if (f.className == "EIdReadTimeout") return FailureCause::NoAnswer;
    if (f.className == "EIdConnClosedGracefully") return FailureCause::NoTime;
    // The SNTP client's checks of an answer each raise a class of this family.
    if (f.className.rfind("ESntp", 0) == 0 || f.className == "EUdpTimeBadAnswer" || f.className == "ENtsBadAnswer")
        return FailureCause::BadAnswer;
    if (f.className == "ENtsCertificate") return FailureCause::Certificate;
    if (f.className == "ENtsKeyExchange") return FailureCause::KeyExchange;
    if (f.className == "EIdFailedToRetreiveTimeZoneInfo") return FailureCause::NoZone;
    if (f.lastError) return CauseOfSocketCode(*f.lastError);
    return FailureCause::Other;
}

}  // namespace sources
