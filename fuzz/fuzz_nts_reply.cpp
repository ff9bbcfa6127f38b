// Fuzzes the checks of an NTS reply (VerifyNtsReply): the extension fields after the NTP
// header, the authenticator and the encrypted fields inside it.
//
// Input: one byte of settings, then the rest. Settings bit 0 clear: the rest is the whole
// datagram, as a forger would send it. Bit 0 set: the rest is the plaintext of the
// encrypted fields of a reply that is otherwise sound (our unique identifier, an
// authenticator under the right key), so that the inner parser is reached.
//
// Checked on every input: a forged datagram is never Authentic (it cannot carry a valid
// authenticator without the key); a sound reply is never Refused for its authenticator;
// every cookie taken is non-empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/NtsPacket.h"

namespace {

const nts::Bytes kKey(32, 0x17);
const nts::Bytes kUniqueId(32, 0xA5);
const nts::Bytes kNonce(16, 0x3C);

nts::Bytes SoundReply(nts::ByteView plaintext) {
    nts::Bytes packet(48, 0);
    packet[0] = 0x24;
    packet[1] = 2;
    nts::PutExtensionField(packet, nts::ef::kUniqueIdentifier, kUniqueId);
    const nts::Bytes associated = packet;
    const std::array<nts::ByteView, 2> items{nts::ByteView(associated), nts::ByteView(kNonce)};
    const nts::Bytes sealed = nts::SivSeal(kKey, items, plaintext);
    nts::Bytes body = {0, 16, static_cast<std::uint8_t>(sealed.size() >> 8), static_cast<std::uint8_t>(sealed.size())};
    body.insert(body.end(), kNonce.begin(), kNonce.end());
    body.insert(body.end(), sealed.begin(), sealed.end());
    nts::PutExtensionField(packet, nts::ef::kAuthenticator, body);
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool sound = (data[0] & 1) != 0;
    const nts::ByteView rest(data + 1, size - 1);
    if (sound) {
        // The authenticator's body must fit the field's 16-bit length.
        if (rest.size() > 60000) return 0;
        const nts::Bytes reply = SoundReply(rest);
        const nts::NtsReplyVerdict v = nts::VerifyNtsReply(reply, kUniqueId, kKey);
        if (v.kind == nts::NtsReplyVerdict::Kind::Nak) std::abort();
        if (v.kind == nts::NtsReplyVerdict::Kind::Refused) {
            // Only the inner fields may be at fault, or an empty plaintext.
            if (!rest.empty() && v.reason.find("encrypted fields are malformed") == std::string::npos) std::abort();
        }
        for (const nts::Bytes& cookie : v.cookies) {
            if (cookie.empty()) std::abort();
        }
        return 0;
    }
    if (rest.size() < 48) return 0;
    const nts::NtsReplyVerdict v = nts::VerifyNtsReply(rest, kUniqueId, kKey);
    if (v.kind == nts::NtsReplyVerdict::Kind::Authentic) std::abort();
    return 0;
}
