#pragma once
// Why a measurement brought no time, in the kinds a user or a script can act on: the
// address, the name, the server's port, the server's silence, its refusal by kiss-o'-death,
// its unsynchronised clock, an answer without a time or without authentication, the NTS key
// exchange. The cause is read from the exception's type where the query failed
// (CauseOfCurrentException); the front ends word each kind their own way.

#include <cstdint>
#include <string>

namespace sources {

struct Measurement;

enum class FailureCause {
    None,              // the server sent its time
    NoAddress,         // no address was given
    BadAddress,        // a scheme, port or host text that names no server that can be asked
    NoSuchHost,        // the name is not known (the resolver's codes 11001, 11004)
    NameLookupFailed,  // the resolver gave no answer for the name (11002 try again, 11003)
    Refused,           // the port refused the connection or the datagram (10061, 10054)
    NoAnswer,          // nothing came within the bound: the connect (10060) or the answer
    Unreachable,       // no route to the server's network or host (10050, 10051, 10064, 10065)
    KissOfDeath,       // an SNTP server said not to ask it (now or for a while); see kissCode
    NotSynchronised,   // an SNTP server said its own clock is not synchronised (leap 3, ...)
    NoTime,            // the server sent a count of 0, or closed before its four bytes
    BadAnswer,         // an answer that holds no usable time
    NotAuthenticated,  // NTS: no answer that the keys of the key exchange verify
    Certificate,       // NTS: the server's certificate was refused; failure.detail says why
    KeyExchange,       // NTS: the key exchange failed otherwise (no TLS, an error record, ...)
    NoZone,            // the local offset from UTC could not be read
    NoResources,       // this computer ran out of sockets, descriptors, buffers (10024, 10055) or memory
    Other,             // anything else: a local socket failure, ...
};

// The cause of the exception in flight. Called from a catch block only.
FailureCause CauseOfCurrentException();

// The cause of a measurement's failure, or None when it holds a time (a count of 0 is no time).
FailureCause CauseOf(const Measurement& measurement);

// A socket error's Windows Sockets code in the words of the system underneath: on Linux
// what strerror or the resolver says ("Connection refused", "Temporary failure in name
// resolution"). Empty for a code without words.
std::string SocketErrorWords(std::int32_t code);

}  // namespace sources
