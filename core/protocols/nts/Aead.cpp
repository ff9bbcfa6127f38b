/*
 * Seals and opens packets with AES-SIV. Text of at least one byte goes through OpenSSL's SIV
 * cipher, while empty text takes a second path through S2V, built here from Cmac and Dbl; both
 * must give the same SIV for the same rules to hold on either side. Misuse and OpenSSL setup
 * failures raise through Fail, whereas a sealed text that does not verify comes back from SivOpen
 * as nothing. The calls share only the two fetched algorithms.
 */
#include "core/protocols/nts/Aead.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "core/base/rtl/Exception.h"

namespace nts {
namespace {

// The deleters let unique_ptr release OpenSSL's objects on every way out, a raise from Fail
// included.
struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* m) const { EVP_MAC_CTX_free(m); }
};

using Block = std::array<std::uint8_t, 16>;

[[noreturn]] void Fail(const std::string& what) { throw rtl::Exception("AES-SIV-CMAC-256: " + what); }

// The algorithms are fetched once; fetching is far dearer than a packet's worth of work.
EVP_CIPHER* SivCipher() {
    // The 128 counts one half of the key: 32 bytes are two AES-128 keys. A failed fetch is kept as
    // null too, so each later call raises again without a new attempt.
    static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-128-SIV", nullptr));
    if (!cipher) Fail("OpenSSL offers no AES-128-SIV");
    return cipher.get();
}

EVP_MAC* CmacAlgorithm() {
    static const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr));
    if (!mac) Fail("OpenSSL offers no CMAC");
    return mac.get();
}

void CheckKey(ByteView key) {
    // Must come before the key is used: OpenSSL's cipher gets a bare pointer without a length, and
    // first(16) on a shorter span is undefined.
    if (key.size() != kAeadKeySize) Fail("the key must be 32 bytes, not " + std::to_string(key.size()));
}

// AES-CMAC with a 16-byte key over the concatenation of the parts.
Block Cmac(ByteView key, std::initializer_list<ByteView> parts) {
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(CmacAlgorithm()));
    if (!ctx) Fail("no CMAC context");
    // A writable array because the parameter constructor takes a char*; the length 0 passed with
    // it makes OpenSSL measure the string itself.
    char cipherName[] = "AES-128-CBC";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0),
                                 OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) Fail("CMAC init");
    for (ByteView part : parts) {
        // Skipping an empty part loses nothing: the final step still yields the MAC of an empty
        // message.
        if (!part.empty() && EVP_MAC_update(ctx.get(), part.data(), part.size()) != 1) Fail("CMAC update");
    }
    Block out{};
    std::size_t length = 0;
    if (EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) Fail("CMAC final");
    return out;
}

// Doubling in GF(2^128) with the polynomial x^128 + x^7 + x^2 + x + 1.
Block Dbl(const Block& in) {
    Block out{};
    // Byte 0 is the most significant, so each byte takes in the top bit of the one after it.
    for (std::size_t i = 0; i < 16; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] << 1);
        if (i + 1 < 16) out[i] |= static_cast<std::uint8_t>(in[i + 1] >> 7);
    }
    // A bit shifted out at the top is folded back as x^7 + x^2 + x + 1, which is 0x87: 80 00 .. 00
    // doubles to 00 .. 00 87.
    if (in[0] & 0x80) out[15] ^= 0x87;
    return out;
}

}  // namespace

Bytes S2V(ByteView key, std::span<const ByteView> associated, ByteView plaintext) {
    CheckKey(key);
    const ByteView macKey = key.first(16);
    const Block zero{};
    Block d = Cmac(macKey, {ByteView(zero)});
    for (ByteView item : associated) {
        const Block mac = Cmac(macKey, {item});
        // Doubling before each xor makes the order of the items count; without it, swapping two
        // items would give the same result.
        d = Dbl(d);
        for (std::size_t i = 0; i < 16; ++i) d[i] ^= mac[i];
    }
    Block v{};
    if (plaintext.size() >= 16) {
        // The last 16 bytes of the plaintext xored with D ("xorend").
        Bytes t(plaintext.begin(), plaintext.end());
        // With 20 bytes of plaintext at is 4: bytes 4 to 19 are xored and the first four stay as
        // they are.
        const std::size_t at = t.size() - 16;
        for (std::size_t i = 0; i < 16; ++i) t[at + i] ^= d[i];
        v = Cmac(macKey, {ByteView(t)});
    } else {
        // dbl(D) xor the plaintext padded with 10..0.
        Block t = Dbl(d);
        for (std::size_t i = 0; i < plaintext.size(); ++i) t[i] ^= plaintext[i];
        // Fewer than 16 bytes here, so the index stays in range: 5 bytes put the 0x80 at t[5],
        // none at t[0].
        t[plaintext.size()] ^= 0x80;
        v = Cmac(macKey, {ByteView(t)});
    }
    return Bytes(v.begin(), v.end());
}

Bytes SivSeal(ByteView key, std::span<const ByteView> associated, ByteView plaintext) {
    CheckKey(key);
    // Checked ahead of the empty-plaintext path, since S2V itself would accept an empty item and
    // the two paths would then differ.
    for (ByteView item : associated) {
        if (item.empty()) Fail("an empty associated-data item");
    }
    if (plaintext.empty()) return S2V(key, associated, plaintext);

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), SivCipher(), key.data(), nullptr, nullptr) != 1) Fail("encrypt init");
    int length = 0;
    for (ByteView item : associated) {
        // A null output marks the input as associated data. Each call is one S2V item, so joining
        // two items into one call would change the SIV.
        if (EVP_EncryptUpdate(ctx.get(), nullptr, &length, item.data(), static_cast<int>(item.size())) != 1) {
            Fail("associated data");
        }
    }
    // The SIV's place is left free in front: 20 bytes of plaintext make 36, with the ciphertext
    // from byte 16 on. The SIV is filled in last, once the cipher has finished.
    Bytes out(kSivSize + plaintext.size());
    if (EVP_EncryptUpdate(ctx.get(), out.data() + kSivSize, &length, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        static_cast<std::size_t>(length) != plaintext.size()) {
        Fail("encrypt");
    }
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kSivSize + length, &tail) != 1) Fail("encrypt final");
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kSivSize), out.data()) != 1) {
        Fail("tag");
    }
    return out;
}

std::optional<Bytes> SivOpen(ByteView key, std::span<const ByteView> associated, ByteView sealed) {
    CheckKey(key);
    if (sealed.size() < kSivSize) return std::nullopt;
    for (ByteView item : associated) {
        if (item.empty()) Fail("an empty associated-data item");
    }
    const ByteView siv = sealed.first(kSivSize);
    const ByteView ciphertext = sealed.subspan(kSivSize);
    if (ciphertext.empty()) {
        const Bytes expected = S2V(key, associated, {});
        if (CRYPTO_memcmp(expected.data(), siv.data(), kSivSize) != 0) return std::nullopt;
        // An engaged but empty result means "verified, nothing inside"; callers must test the
        // optional, not the size.
        return Bytes{};
    }

    // A fresh context for each packet: one that failed a check keeps state behind.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), SivCipher(), key.data(), nullptr, nullptr) != 1) Fail("decrypt init");
    Block tag{};
    std::copy(siv.begin(), siv.end(), tag.begin());
    // The SIV goes in before the ciphertext because decryption needs it twice: as the start of the
    // counter and as the value to compare with.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kSivSize), tag.data()) != 1) {
        Fail("tag");
    }
    int length = 0;
    for (ByteView item : associated) {
        if (EVP_DecryptUpdate(ctx.get(), nullptr, &length, item.data(), static_cast<int>(item.size())) != 1) {
            return std::nullopt;
        }
    }
    Bytes plain(ciphertext.size());
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &length, ciphertext.data(), static_cast<int>(ciphertext.size())) !=
        1) {
        return std::nullopt;
    }
    int tail = 0;
    // The decrypted bytes leave only after this last check; on any earlier return they are dropped
    // with the vector.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + length, &tail) != 1) return std::nullopt;
    return plain;
}

}  // namespace nts
