#pragma once
// Why an SNTP query failed, beside the network layer's own exceptions (EIdReadTimeout
// "Read timed out." when no answer came in time, EIdSocketError with its Windows Sockets
// code, EIdHostRequired, EIdPortRequired).

#include <string>

#include "core/base/net/IdException.h"

namespace sntp {

// The server answered, but the answer cannot be used: wrong mode or version, a missing
// time, or (when no sound answer came within the bound) datagrams that did not answer our
// request.
RTL_DECLARE_EXCEPTION(ESntpBadAnswer, net::EIdException);

// The server answered that its own clock is not synchronised: leap indicator 3, stratum
// 0 without a kiss-o'-death code, or stratum above 15.
RTL_DECLARE_EXCEPTION(ESntpNotSynchronised, ESntpBadAnswer);

// The server sent a kiss-o'-death (stratum 0 and a printable code), or sent one earlier in this process and is
// not asked again. Code() is its four-letter code: "RATE", "DENY", "RSTR", ...
class ESntpKissOfDeath : public ESntpBadAnswer {
public:
    ESntpKissOfDeath(std::string code, std::string message)
        : ESntpBadAnswer(std::move(message)), code_(std::move(code)) {}
    const std::string& Code() const noexcept { return code_; }
    const char* ClassName() const noexcept override { return "ESntpKissOfDeath"; }

private:
    std::string code_;
};

}  // namespace sntp
