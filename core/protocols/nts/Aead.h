#pragma once
// AEAD_AES_SIV_CMAC_256 (RFC 5297; NTS AEAD algorithm 15) through OpenSSL. The key is
// 32 bytes: the first half keys S2V (AES-CMAC), the second the counter mode. The
// associated data is a list of items, each fed to S2V on its own; NTS passes the packet
// up to the authenticator and then the nonce. The output is the 16-byte SIV followed by
// the ciphertext, as long as the plaintext.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nts {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::uint16_t kAeadAesSivCmac256 = 15;
constexpr std::size_t kAeadKeySize = 32;
constexpr std::size_t kSivSize = 16;

// SIV || ciphertext. An empty plaintext gives the SIV alone, computed by S2V over the
// associated data and the empty string (OpenSSL's SIV cipher will not take an empty
// plaintext). Every associated-data item must be non-empty (OpenSSL skips empty ones);
// NTS never has one. Raises rtl::Exception when OpenSSL fails or refuses the arguments.
Bytes SivSeal(ByteView key, std::span<const ByteView> associated, ByteView plaintext);

// The plaintext when sealed (SIV || ciphertext) verifies under the key and associated
// data, else nothing. A sealed text of exactly 16 bytes (an empty plaintext) is verified
// by S2V alone, compared in constant time; shorter ones never verify. Each call uses a
// context of its own, never one that an earlier packet used.
std::optional<Bytes> SivOpen(ByteView key, std::span<const ByteView> associated, ByteView sealed);

// S2V (RFC 5297, 2.4) over the associated data items and the plaintext, with the first
// 16 bytes of the key, by AES-CMAC (OpenSSL's EVP_MAC "CMAC" over AES-128-CBC).
Bytes S2V(ByteView key, std::span<const ByteView> associated, ByteView plaintext);

}  // namespace nts
