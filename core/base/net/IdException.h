#pragma once
// The network layer's exceptions. Every failure of a query is one of these classes,
// each with its message.

#include <cstdint>
#include <string>

#include "core/base/rtl/Exception.h"

namespace net {

using rtl::EIdException;

RTL_DECLARE_EXCEPTION(EIdSilentException, EIdException);
RTL_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdSilentException);
RTL_DECLARE_EXCEPTION(EIdAlreadyConnected, EIdException);
RTL_DECLARE_EXCEPTION(EIdHostRequired, EIdException);
RTL_DECLARE_EXCEPTION(EIdPortRequired, EIdException);
RTL_DECLARE_EXCEPTION(EIdCouldNotBindSocket, EIdException);
RTL_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
RTL_DECLARE_EXCEPTION(EIdStackInitializationFailed, EIdException);

// A failure of the socket layer, with its Windows Sockets code in LastError.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(std::int32_t lastError, std::string message)
        : EIdException(std::move(message)), lastError_(lastError) {}
    std::int32_t LastError() const noexcept { return lastError_; }
    const char* ClassName() const noexcept override { return "EIdSocketError"; }

private:
    std::int32_t lastError_;
};

// Code 10038: the handle is not a socket.
class EIdNotASocket : public EIdSocketError {
public:
    using EIdSocketError::EIdSocketError;
    const char* ClassName() const noexcept override { return "EIdNotASocket"; }
};

// A host text made of numbers that is not a dotted IPv4 address in decimal; raised before
// any look-up, since a resolver would read such a text in octal or hexadecimal. No host
// can be found for it: code 11001, with a message that says what is wrong.
class EIdNotAnIPv4Address : public EIdSocketError {
public:
    explicit EIdNotAnIPv4Address(std::string message);
    const char* ClassName() const noexcept override { return "EIdNotAnIPv4Address"; }
};

}  // namespace net
