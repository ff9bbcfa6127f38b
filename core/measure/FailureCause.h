#pragma once
// Why a measurement brought no time, in the few kinds a user can act on: the address, the
// name, the server's port, the server's silence, its refusal by kiss-o'-death, or an
// answer without a time. The front ends word each kind their own way.

#include "core/measure/Measurement.h"

namespace sources {

enum class FailureCause {
    None,          // the server sent its time
    NoAddress,     // no address was given
    BadAddress,    // a scheme, port or host text that names no server that can be asked
    NoSuchServer,  // the name was not found (the resolver's codes, 11001 to 11004)
    Refused,       // the port refused the connection or the datagram (10061, 10054)
    NoAnswer,      // nothing came within the bound: the connect (10060) or the answer
    KissOfDeath,   // an SNTP server said not to ask it (now or for a while); see kissCode
    NoTime,        // the server sent a count of 0, or closed before its four bytes
    BadAnswer,     // an answer that holds no usable time
    Unreachable,   // no route to the server's network or host (10050, 10051, 10065)
    NoZone,        // the local offset from UTC could not be read
    Certificate,   // NTS: the server's certificate was refused; failure.detail says why
    KeyExchange,   // NTS: the key exchange failed otherwise (no TLS, an error record, ...)
    Other,         // anything else: a local socket failure, ...
};

// The cause of a measurement's failure, or None when it holds a time (a count of 0 is no time).
FailureCause CauseOf(const Measurement& measurement);

}  // namespace sources
