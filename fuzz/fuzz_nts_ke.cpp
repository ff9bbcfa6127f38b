// Fuzzes the NTS key exchange's reply parser with what a server may send after the TLS
// handshake: any bytes, taken in as the client takes them (KeReplyLength until it has a
// whole reply, then ParseKeReply).
//
// Checked on every input: only ENtsKeyExchange is raised; a reply that is taken has at
// least one cookie, each within the bounds, and a port that is not 0; the reply length
// never exceeds what came in.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/protocols/nts/KeRecords.h"
#include "core/protocols/nts/NtsErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nts::ByteView bytes(data, size);
    std::optional<std::size_t> length;
    try {
        // As the client reads: in pieces, the length asked after each.
        for (std::size_t upTo = 0; upTo <= size && !length; upTo += 7) length = nts::KeReplyLength(bytes.first(upTo));
        if (!length) length = nts::KeReplyLength(bytes);
    } catch (const nts::ENtsKeyExchange&) {
        return 0;
    }
    if (length && *length > size) std::abort();
    try {
        const nts::KeReply reply = nts::ParseKeReply(length ? bytes.first(*length) : bytes);
        if (reply.cookies.empty()) std::abort();
        for (const nts::Bytes& cookie : reply.cookies) {
            if (cookie.empty() || cookie.size() > nts::kMaxCookieBytes) std::abort();
        }
        if (reply.port && *reply.port == 0) std::abort();
    } catch (const nts::ENtsKeyExchange&) {
    }
    return 0;
}
