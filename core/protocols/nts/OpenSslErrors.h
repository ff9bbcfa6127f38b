#pragma once
// OpenSSL's queue of errors, read where a call of it failed.

#include <string>

namespace nts {

// The text of OpenSSL's oldest queued error, or fallback when none is queued; empties the
// queue. Raises std::bad_alloc when any queued error is a failed allocation: this process is
// out of memory, which is no fault of a server's or a file's.
std::string TakeOpenSslError(const char* fallback);

}  // namespace nts
