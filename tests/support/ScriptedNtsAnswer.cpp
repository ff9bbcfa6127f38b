/*
 * Builds the NTS fields of an answer out of the request it answers. FieldsOf splits the request,
 * and the function that NtsFields returns takes from it the unique identifier and the number of
 * cookies wanted, then appends the echo and the authenticator to answer. That order matters,
 * because the authenticator covers the bytes that stand before it.
 */
#include "tests/support/ScriptedNtsAnswer.h"

#include <array>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/NtsPacket.h"

namespace ntstest {

namespace {

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

}  // namespace

std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> FieldsOf(const std::vector<std::uint8_t>& packet) {
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> out;
    for (std::size_t at = 48; at + 4 <= packet.size();) {
        const std::size_t length = Get16(packet, at + 2);
        // The length counts the field's own 4-byte header, so a length of 0 would hold the loop at
        // one place for ever. Fields read before a malformed one are still returned.
        if (length < 4 || at + length > packet.size()) break;
        out.emplace_back(Get16(packet, at),
                         std::vector<std::uint8_t>(packet.begin() + at + 4, packet.begin() + at + length));
        at += length;
    }
    return out;
}

std::function<void(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> NtsFields(
    const ScriptedNtsKeServer& ke, Spoil spoil) {
    return [&ke, spoil](const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& answer) {
        std::vector<std::uint8_t> uniqueId;
        std::size_t wanted = 0;
        for (const auto& [type, body] : FieldsOf(request)) {
            if (type == nts::ef::kUniqueIdentifier) uniqueId = body;
            // One cookie and two placeholders make 3, answered below with cookies 101 to 103.
            if (type == nts::ef::kCookie || type == nts::ef::kCookiePlaceholder) ++wanted;
        }
        answer.resize(48);
        if (spoil != Spoil::NoEcho) {
            if (spoil == Spoil::WrongId && !uniqueId.empty()) uniqueId[0] ^= 0x01;
            nts::PutExtensionField(answer, nts::ef::kUniqueIdentifier, uniqueId);
        }
        if (spoil == Spoil::NoAuthenticator || spoil == Spoil::Ntsn) return;
        nts::Bytes plain;
        if (spoil == Spoil::NoCookies) {
            // The seal still holds here, but over a field that is not a cookie.
            nts::PutExtensionField(plain, 0x7777, KeBytes(8, 1));
        } else {
            for (std::size_t i = 1; i <= wanted; ++i) {
                nts::PutExtensionField(plain, nts::ef::kCookie, TestCookie(100 + i));
            }
        }
        const nts::Bytes nonce(16, 0x42);
        // A copy taken now, since answer grows by the authenticator itself later, which the seal
        // cannot cover.
        const nts::Bytes associated = answer;
        const std::array<nts::ByteView, 2> items{nts::ByteView(associated), nts::ByteView(nonce)};
        // Read as each answer is built, so a key exchange made after the call to NtsFields counts
        // too.
        const nts::Bytes s2c = ke.LastKeys().s2c;
        nts::Bytes sealed = nts::SivSeal(s2c, items, plain);
        if (spoil == Spoil::Tampered) sealed[0] ^= 0x01;
        // Nonce length 16, the ciphertext's length, then both.
        nts::Bytes body;
        body.reserve(4 + nonce.size() + sealed.size());
        for (const std::size_t byte : {std::size_t{0}, std::size_t{16}, sealed.size() >> 8, sealed.size() & 0xFF}) {
            body.push_back(static_cast<std::uint8_t>(byte));
        }
        body.insert(body.end(), nonce.begin(), nonce.end());
        body.insert(body.end(), sealed.begin(), sealed.end());
        nts::PutExtensionField(answer, nts::ef::kAuthenticator, body);
    };
}

}  // namespace ntstest
