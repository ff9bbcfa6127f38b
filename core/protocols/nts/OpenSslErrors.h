#pragma once
// OpenSSL's queue of errors, read where a call of it failed.

#include <string>

namespace nts {

// The text of OpenSSL's oldest queued error, or fallback when none is queued; empties the
// queue. Raises std::bad_alloc when any queued error is a failed allocation or an internal
// error (how OpenSSL 3.0 reports a buffer it could not grow): this process is out of memory,
// which is no fault of a server's or a file's.
std::string TakeOpenSslError(const char* fallback);

// Whether memory is short just now: a block of 4 MB cannot be had. OpenSSL 3.0 does not
// always say that an allocation failed (its decoders drop the errors of what they tried), so
// a failure of the library's own, one no server or file is known to have caused, is taken for
// a want of memory when this says so.
bool MemoryIsShort();

}  // namespace nts
