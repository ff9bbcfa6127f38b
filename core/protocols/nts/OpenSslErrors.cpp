#include "core/protocols/nts/OpenSslErrors.h"

#include <openssl/err.h>

#include <cstdlib>
#include <new>

namespace nts {

std::string TakeOpenSslError(const char* fallback) {
    const unsigned long oldest = ERR_peek_error();
    bool outOfMemory = false;
    // An internal error too: OpenSSL 3.0 reports a buffer it could not grow (WPACKET) so.
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        const int reason = ERR_GET_REASON(e);
        outOfMemory = outOfMemory || reason == ERR_R_MALLOC_FAILURE || reason == ERR_R_INTERNAL_ERROR;
    }
    if (outOfMemory) throw std::bad_alloc();
    if (oldest == 0) return fallback;
    char text[256];
    ERR_error_string_n(oldest, text, sizeof text);
    return text;
}

bool MemoryIsShort() {
    // Taken and given back at once: an address range only, no page of it touched.
    void* block = std::malloc(4 * 1024 * 1024);
    std::free(block);
    return block == nullptr;
}

}  // namespace nts
