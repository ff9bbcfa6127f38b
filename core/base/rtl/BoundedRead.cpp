/*
 * Reads a source to its end through a caller's callback, growing the buffer as needed and giving
 * up once the bound is passed.
 */
#include "core/base/rtl/BoundedRead.h"

namespace rtl {

RegularFileRead ReadWithin(unsigned long long size, std::size_t maxBytes, const ReadChunk& read) {
    RegularFileRead r;
    const std::string tooLong = "it is longer than " + std::to_string(maxBytes) + " bytes";
    if (size > maxBytes) {
        r.why = tooLong;
        return r;
    }
    // Read to the end, however the size changed since the system gave it, within the bound.
    r.content.resize(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have > maxBytes) {
            r.content.clear();
            r.why = tooLong;
            return r;
        }
        // A read with no room could only return 0 and would pass for the end of the file. For size
        // 10 the 11-byte buffer leaves room for the final read that returns 0.
        if (have == r.content.size()) r.content.resize(r.content.size() + 4096);
        const long long n = read(r.content.data() + have, r.content.size() - have, r.why);
        if (n < 0) {
            r.content.clear();
            return r;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    r.content.resize(have);
    r.ok = true;
    return r;
}

}  // namespace rtl
