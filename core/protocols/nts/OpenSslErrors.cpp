#include "core/protocols/nts/OpenSslErrors.h"

#include <openssl/err.h>

#include <new>

namespace nts {

std::string TakeOpenSslError(const char* fallback) {
    const unsigned long oldest = ERR_peek_error();
    bool outOfMemory = false;
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        outOfMemory = outOfMemory || ERR_GET_REASON(e) == ERR_R_MALLOC_FAILURE;
    }
    if (outOfMemory) throw std::bad_alloc();
    if (oldest == 0) return fallback;
    char text[256];
    ERR_error_string_n(oldest, text, sizeof text);
    return text;
}

}  // namespace nts
