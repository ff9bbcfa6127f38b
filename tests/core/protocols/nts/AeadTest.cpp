/*
 * Checks AES-SIV sealing and opening against published vectors, against an S2V written out here,
 * and by changing one input at a time and expecting a refusal. Aes, Double and OwnCmac build on
 * one another up to OwnS2V, which turns key, associated items and plaintext into the 16-byte SIV.
 * The vectors are run through both S2V versions, and OwnS2V then supplies the expected value for
 * an empty plaintext, which no vector has. The tests share no mutable state: those that alter an
 * input alter a copy.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "tests/core/protocols/nts/NtsTestBytes.h"

using nts::Bytes;
using nts::ByteView;
using ntstest::Hex;
using ntstest::Text;

namespace {

// RFC 5297, A.1 (deterministic) and A.2 (nonce-based: the nonce is the last item).
struct Vector {
    const char* name;
    // 32 bytes: the first 16 key the CMAC inside S2V, the last 16 the encryption.
    Bytes key;
    std::vector<Bytes> associated;
    Bytes plaintext;
    // The 16-byte SIV, then a ciphertext as long as the plaintext: A1 seals 14 bytes into 30.
    Bytes sealed;
};

std::vector<Vector> RfcVectors() {
    return {
        {"A1",
         Hex("fffefdfc fbfaf9f8 f7f6f5f4 f3f2f1f0 f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff"),
         {Hex("10111213 14151617 18191a1b 1c1d1e1f 20212223 24252627")},
         Hex("11223344 55667788 99aabbcc ddee"),
         Hex("85632d07 c6e8f37f 950acd32 0a2ecc93 40c02b96 90c4dc04 daef7f6a fe5c")},
        {"A2",
         Hex("7f7e7d7c 7b7a7978 77767574 73727170 40414243 44454647 48494a4b 4c4d4e4f"),
         {Hex("00112233 44556677 8899aabb ccddeeff deaddada deaddada ffeeddcc bbaa9988 77665544 33221100"),
          Hex("10203040 50607080 90a0"), Hex("09f91102 9d74e35b d84156c5 635688c0")},
         Hex("74686973 20697320 736f6d65 20706c61 696e7465 78742074 6f20656e 63727970 74207573 696e6720 5349562d "
             "414553"),
         Hex("7bdb6e3b 432667eb 06f4d14b ff2fbd0f cb900f2f ddbe4043 26601965 c889bf17 dba77ceb 094fa663 b7a3f748 "
             "ba8af829 ea64ad54 4a272e9c 485b62a3 fd5c0d")},
    };
}

// The views point into items, so the vector passed in must outlive their use.
std::vector<ByteView> Views(const std::vector<Bytes>& items) { return {items.begin(), items.end()}; }

// An S2V of the test's own, on AES-128 in ECB mode with CMAC (RFC 4493) written out here,
// so that the library's CMAC path is checked against code that shares none of it.
using Block = std::array<std::uint8_t, 16>;

// Encrypts a single block. Exactly 16 bytes go in, so the one update call yields the whole result
// and no final call is needed.
Block Aes(const Bytes& key16, const Block& in) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key16.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Block out{};
    int n = 0;
    EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), 16);
    return out;
}

// Doubling in GF(2^128), with byte 0 the most significant: a shift left by one bit, where each
// byte takes the top bit of the next. Ending in 00 80 becomes ending in 01 00.
Block Double(const Block& b) {
    Block out{};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>((b[i] << 1) | (i < 15 ? b[i + 1] >> 7 : 0));
    // The bit shifted out is folded back as 0x87, so 80 00 .. 00 becomes 00 .. 00 87. It is read
    // from b, since out has already lost it.
    if (b[0] & 0x80) out[15] ^= 0x87;
    return out;
}

// The last block is mixed with k1 if it is full and with k2 if it was padded, which keeps a padded
// message apart from one that really ends in those bytes. 16 bytes make one full block with k1; 20
// bytes make two, the second holding 4 bytes, 0x80 and zeros, with k2. An empty message still
// takes one block, all padding.
Block OwnCmac(const Bytes& key16, const Bytes& message) {
    const Block k1 = Double(Aes(key16, Block{}));
    const Block k2 = Double(k1);
    const std::size_t blocks = message.empty() ? 1 : (message.size() + 15) / 16;
    const bool whole = !message.empty() && message.size() % 16 == 0;
    Block x{};
    for (std::size_t b = 0; b < blocks; ++b) {
        Block m{};
        const std::size_t start = b * 16;
        const std::size_t n = std::min<std::size_t>(16, message.size() - start);
        for (std::size_t i = 0; i < n; ++i) m[i] = message[start + i];
        if (b + 1 == blocks) {
            // A last block that is not whole has n below 16, so the padding byte fits.
            if (!whole) m[n] = 0x80;
            const Block& k = whole ? k1 : k2;
            for (int i = 0; i < 16; ++i) m[i] ^= k[i];
        }
        for (int i = 0; i < 16; ++i) x[i] ^= m[i];
        x = Aes(key16, x);
    }
    return x;
}

// Starts from the CMAC of a zero block, then doubles and adds the CMAC of each item, so the order
// of the items counts. The vectors reach both endings: A2's 47-byte plaintext has d added to its
// last 16 bytes, 31 to 46, while A1's 14 bytes are padded with 0x80 at index 14 and added to d
// doubled once more.
Bytes OwnS2V(const Bytes& key, const std::vector<Bytes>& associated, const Bytes& plaintext) {
    const Bytes k(key.begin(), key.begin() + 16);
    Block d = OwnCmac(k, Bytes(16, 0));
    for (const Bytes& item : associated) {
        const Block mac = OwnCmac(k, item);
        d = Double(d);
        for (int i = 0; i < 16; ++i) d[i] ^= mac[i];
    }
    Bytes t;
    if (plaintext.size() >= 16) {
        t = plaintext;
        for (int i = 0; i < 16; ++i) t[t.size() - 16 + i] ^= d[i];
    } else {
        const Block dd = Double(d);
        t.assign(dd.begin(), dd.end());
        for (std::size_t i = 0; i < plaintext.size(); ++i) t[i] ^= plaintext[i];
        t[plaintext.size()] ^= 0x80;
    }
    const Block v = OwnCmac(k, t);
    return Bytes(v.begin(), v.end());
}

class RfcVector : public ::testing::TestWithParam<Vector> {};

TEST_P(RfcVector, SealsAndOpens) {
    const Vector& v = GetParam();
    const auto items = Views(v.associated);
    EXPECT_EQ(nts::SivSeal(v.key, items, v.plaintext), v.sealed);
    const std::optional<Bytes> opened = nts::SivOpen(v.key, items, v.sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, v.plaintext);
}

// The test's own S2V gives the vectors' SIVs: it is fit to check the empty case below.
TEST_P(RfcVector, OwnS2VGivesTheSiv) {
    const Vector& v = GetParam();
    EXPECT_EQ(OwnS2V(v.key, v.associated, v.plaintext), Bytes(v.sealed.begin(), v.sealed.begin() + 16));
    // The SIV is the first 16 bytes of the sealed text, so it can be compared without the
    // encryption.
    EXPECT_EQ(nts::S2V(v.key, Views(v.associated), v.plaintext), Bytes(v.sealed.begin(), v.sealed.begin() + 16));
}

enum class Tamper { Siv, Ciphertext, Associated, Nonce, Key, Shorter };

struct TamperCase {
    const char* name;
    Tamper what;
};

// Runs each vector with each kind of change, 2 x 6 = 12 tests.
class Tampered : public ::testing::TestWithParam<std::tuple<Vector, TamperCase>> {};

TEST_P(Tampered, IsRefused) {
    // A copy, because the parameter is const and shared by the test's framework.
    Vector v = std::get<0>(GetParam());
    switch (std::get<1>(GetParam()).what) {
        case Tamper::Siv:
            v.sealed[3] ^= 0x01;
            break;
        case Tamper::Ciphertext:
            v.sealed.back() ^= 0x80;
            break;
        case Tamper::Associated:
            v.associated.front()[0] ^= 0x01;
            break;
        case Tamper::Nonce:
            // A1 has a single item, so there this changes its last byte where Associated changes
            // its first; in A2 the two cases reach different items.
            v.associated.back().back() ^= 0x01;
            break;
        case Tamper::Key:
            v.key[31] ^= 0x01;
            // Byte 31 lies in the encryption half: the CMAC key stays right, but the text decrypts
            // differently and its SIV no longer matches.
            break;
        case Tamper::Shorter:
            v.sealed.pop_back();
            break;
    }
    EXPECT_FALSE(nts::SivOpen(v.key, Views(v.associated), v.sealed).has_value());
}

INSTANTIATE_TEST_SUITE_P(Rfc5297, RfcVector, ::testing::ValuesIn(RfcVectors()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rfc5297, Tampered,
    ::testing::Combine(::testing::ValuesIn(RfcVectors()),
                       ::testing::Values(TamperCase{"Siv", Tamper::Siv}, TamperCase{"Ciphertext", Tamper::Ciphertext},
                                         TamperCase{"Associated", Tamper::Associated},
                                         TamperCase{"Nonce", Tamper::Nonce}, TamperCase{"Key", Tamper::Key},
                                         TamperCase{"Shorter", Tamper::Shorter})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// An NTS request's authenticator: an empty plaintext, the packet and the nonce as items.
struct EmptyCase {
    Bytes key = Hex("fffefdfc fbfaf9f8 f7f6f5f4 f3f2f1f0 f0f1f2f3 f4f5f6f7 f8f9fafb fcfdfeff");
    // One item shorter than a block and one of exactly 16 bytes, so both CMAC endings are used.
    std::vector<Bytes> associated = {Text("abc"), Text("0123456789abcdef")};
};

TEST(EmptyPlaintext, SivIsS2VOverTheEmptyString) {
    const EmptyCase c;
    const Bytes sealed = nts::SivSeal(c.key, Views(c.associated), {});
    // An empty plaintext has no ciphertext, which leaves the SIV alone.
    ASSERT_EQ(sealed.size(), 16u);
    EXPECT_EQ(sealed, OwnS2V(c.key, c.associated, {}));
    // The same inputs through another AES-SIV implementation (Python's cryptography).
    EXPECT_EQ(sealed, Hex("4007ee06417f13968987b5dc3c282c41"));
}

TEST(EmptyPlaintext, OpensOnlyUnchanged) {
    const EmptyCase c;
    const Bytes sealed = nts::SivSeal(c.key, Views(c.associated), {});
    const std::optional<Bytes> opened = nts::SivOpen(c.key, Views(c.associated), sealed);
    ASSERT_TRUE(opened.has_value());
    // Success with nothing inside is an empty value, which callers must tell apart from the
    // nullopt of a refusal.
    EXPECT_TRUE(opened->empty());

    Bytes siv = sealed;
    siv[0] ^= 1;
    EXPECT_FALSE(nts::SivOpen(c.key, Views(c.associated), siv).has_value());
    std::vector<Bytes> other = c.associated;
    other[0][1] ^= 1;
    EXPECT_FALSE(nts::SivOpen(c.key, Views(other), sealed).has_value());
    // 15 bytes cannot hold a whole SIV.
    EXPECT_FALSE(nts::SivOpen(c.key, Views(c.associated), ByteView(sealed).first(15)).has_value());
}

// A failed check leaves nothing behind: each packet is opened on a context of its own.
TEST(SivOpen, RefusalDoesNotTouchTheNext) {
    const Vector v = RfcVectors()[1];
    Bytes bad = v.sealed;
    // Index 20 is past the SIV, in the ciphertext.
    bad[20] ^= 0xFF;
    // Repeating the pair also puts a refusal after a success.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(nts::SivOpen(v.key, Views(v.associated), bad).has_value());
        const std::optional<Bytes> good = nts::SivOpen(v.key, Views(v.associated), v.sealed);
        ASSERT_TRUE(good.has_value());
        EXPECT_EQ(*good, v.plaintext);
    }
}

TEST(SivSeal, RefusesAWrongKeyAndEmptyItems) {
    const Vector v = RfcVectors()[0];
    // Half a key: 16 bytes where SIV with AES-128 needs 32.
    EXPECT_ANY_THROW(nts::SivSeal(ByteView(v.key).first(16), Views(v.associated), v.plaintext));
    const std::vector<Bytes> withEmpty = {Bytes{}, Text("x")};
    EXPECT_ANY_THROW(nts::SivSeal(v.key, Views(withEmpty), v.plaintext));
}

}  // namespace
