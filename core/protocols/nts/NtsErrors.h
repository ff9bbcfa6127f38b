#pragma once
// Why an NTS query failed, beside the network layer's own exceptions (EIdSocketError for a
// failed look-up, connect or socket call, EIdReadTimeout when no NTP answer came in time)
// and the SNTP client's (ESntpKissOfDeath).

#include <cstdint>
#include <string>

#include "core/base/net/IdException.h"
#include "core/protocols/sntp/SntpErrors.h"

namespace nts {

// The key exchange (NTS-KE over TLS) failed: no TLS, no agreement on ntske/1, a refused
// or malformed record, no cookie. Code() is the code of an Error or Warning record the
// server sent, -1 for every other cause.
class ENtsKeyExchange : public net::EIdException {
public:
    explicit ENtsKeyExchange(std::string message, std::int32_t code = -1)
        : net::EIdException(std::move(message)), code_(code) {}
    std::int32_t Code() const noexcept { return code_; }
    const char* ClassName() const noexcept override { return "ENtsKeyExchange"; }

private:
    std::int32_t code_;
};

// The server's certificate was not accepted. The message is one line that says why.
class ENtsCertificate : public ENtsKeyExchange {
public:
    enum class Reason { UnknownIssuer, NameMismatch, NotYetValid, Expired, Other };
    ENtsCertificate(Reason reason, std::string message) : ENtsKeyExchange(std::move(message)), reason_(reason) {}
    Reason Why() const noexcept { return reason_; }
    const char* ClassName() const noexcept override { return "ENtsCertificate"; }
    // unknown-issuer, name-mismatch, not-yet-valid, expired or other.
    std::string Detail() const override {
        switch (reason_) {
            case Reason::UnknownIssuer:
                return "unknown-issuer";
            case Reason::NameMismatch:
                return "name-mismatch";
            case Reason::NotYetValid:
                return "not-yet-valid";
            case Reason::Expired:
                return "expired";
            case Reason::Other:
                break;
        }
        return "other";
    }

private:
    Reason reason_;
};

// The authorities to trust could not be had, so no key exchange was tried: the CA file
// cannot be read, is no regular file or holds no certificate (detail "trust-file"), or the
// setting that should name it names no single file (detail "trust-setting").
class ENtsTrust : public ENtsKeyExchange {
public:
    enum class Source { File, Setting };
    ENtsTrust(Source source, std::string message) : ENtsKeyExchange(std::move(message)), source_(source) {}
    Source From() const noexcept { return source_; }
    const char* ClassName() const noexcept override { return "ENtsTrust"; }
    std::string Detail() const override { return source_ == Source::File ? "trust-file" : "trust-setting"; }

private:
    Source source_;
};

// The NTP server answered, but not with an answer that NTS can trust: no authenticator or
// one that does not verify, our unique identifier not echoed, no new cookie, or a refusal
// of our cookies (NTSN) that a fresh key exchange did not cure.
RTL_DECLARE_EXCEPTION(ENtsBadAnswer, sntp::ESntpBadAnswer);

}  // namespace nts
