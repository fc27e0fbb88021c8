// The cryptographic primitives against published test vectors and their input rules. Whole-file
// checks of the password hash and the ciphers are in the encrypted-file tests.

#include "velkora-pdf/crypto.hpp"

#include <charconv>
#include <string>

#include <gtest/gtest.h>

namespace velkora::pdf {
namespace {

// The loop variable is unsigned so that bytes from 0x80 up give a shift result of 8 to 15; a
// signed char could index before the table. Byte 0xba gives 'b' for 11 and 'a' for 10.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Takes two digits at a time and drops a last odd one. A pair that does not start with a hex digit
// leaves value at 0 and so gives a zero byte.
std::string unhex(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        out += static_cast<char>(value);
    }
    return out;
}

// Byte i is i modulo 256, so lengths above 256 start again at zero.
std::string counting_bytes(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(i);
    return out;
}

TEST(Md5Digest, PiecesAreDigestedOneAfterAnother) {
    EXPECT_EQ(hex(md5_digest({"abc"})), "900150983cd24fb0d6963f7d28e17f72");
    // Where the input is split must not matter: only the joined bytes are digested. An empty list,
    // as below, is the empty message.
    EXPECT_EQ(md5_digest({"a", "b", "c"}), md5_digest({"abc"}));
    EXPECT_EQ(hex(md5_digest({})), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Rc4Apply, KnownVectorAndInverse) {
    EXPECT_EQ(hex(rc4_apply("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(rc4_apply("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");
    // Longer than RC4's 256-byte state, so the state index wraps around within the data.
    const std::string data = counting_bytes(300);
    // RC4 XORs the data with a key stream, so applying it twice with one key restores the input.
    EXPECT_EQ(rc4_apply("k", rc4_apply("k", data)), data);
    // The key schedule repeats the key over the state and has nothing to repeat for an empty one;
    // the rule is that it acts as a single zero byte.
    EXPECT_EQ(rc4_apply("", data), rc4_apply(std::string(1, '\0'), data));
    EXPECT_EQ(rc4_apply("Key", ""), "");
}

TEST(AesNoIv, EncryptsSingleBlocksAsEcbAndInvertsCbc) {
    // FIPS-197, appendix C.3 (AES-256).
    const std::string key = counting_bytes(32);
    // With no initialization vector the first block is chained on zeros, which leaves it
    // unchanged, so a single-block ECB vector applies.
    const std::string block = unhex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(hex(aes_encrypt_no_iv(key, block)), "8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(aes_decrypt_no_iv(key, aes_encrypt_no_iv(key, block)), block);

    const std::string two_blocks = counting_bytes(32);
    const std::string encrypted = aes_encrypt_no_iv(key, two_blocks);
    // No padding is added: 32 bytes in, 32 bytes out.
    ASSERT_EQ(encrypted.size(), 32u);
    EXPECT_EQ(aes_decrypt_no_iv(key, encrypted), two_blocks);
    // The second block is chained on the first.
    EXPECT_NE(encrypted.substr(16), aes_encrypt_no_iv(key, two_blocks.substr(16)));
}

TEST(AesNoIv, RefusesWhatDoesNotFit) {
    const std::string key = counting_bytes(32);
    EXPECT_EQ(aes_decrypt_no_iv(key, counting_bytes(33)), "");
    EXPECT_EQ(aes_decrypt_no_iv(key, ""), "");
    // These functions take a 32-byte key only; 16 bytes are refused here although the CBC
    // functions below accept them.
    EXPECT_EQ(aes_decrypt_no_iv(counting_bytes(16), counting_bytes(32)), "");
    // Encryption does not pad either, so 20 bytes are refused and not filled up to 32.
    EXPECT_EQ(aes_encrypt_no_iv(key, counting_bytes(20)), "");
}

TEST(AesCbc, KnownVectorWithPadding) {
    // NIST SP 800-38A F.2.1 (AES-128-CBC), first block, followed by one block of padding.
    const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = unhex("6bc1bee22e409f96e93d7e117393172a");
    const std::string encrypted = aes_cbc_encrypt(key, iv, plain);
    // 16 bytes of vector, 16 of data and 16 of padding, since a text of whole blocks still gets a
    // full padding block.
    ASSERT_EQ(encrypted.size(), 48u);
    EXPECT_EQ(encrypted.substr(0, 16), iv);
    EXPECT_EQ(hex(encrypted.substr(16, 16)), "7649abac8119b246cee98e9b12e9197d");
    // Decryption has no vector argument: it reads the vector from the first 16 bytes of its input.
    EXPECT_EQ(aes_cbc_decrypt(key, encrypted), plain);
}

TEST(AesCbc, RoundTripsEveryLengthUnderBothKeySizes) {
    const std::string iv = counting_bytes(16);
    for (std::size_t key_size : {16u, 32u}) {
        const std::string key = counting_bytes(key_size);
        // 0 to 33 covers both sides of the block borders at 16 and 32.
        for (std::size_t n = 0; n <= 33; ++n) {
            const std::string plain = counting_bytes(n);
            const std::string encrypted = aes_cbc_encrypt(key, iv, plain);
            // For n = 15 this is 16 + 16 * 1 = 32, for n = 16 it is 48 and for n = 33 it is 64.
            EXPECT_EQ(encrypted.size(), 16 + 16 * (n / 16 + 1)) << n;
            EXPECT_EQ(aes_cbc_decrypt(key, encrypted), plain) << key_size << " " << n;
        }
    }
}

TEST(AesCbc, BadInputDecryptsToNothing) {
    const std::string key = counting_bytes(16);
    const std::string iv(16, '\x5a');
    EXPECT_EQ(aes_cbc_decrypt(key, counting_bytes(16)), "");  // no room for data after the vector
    EXPECT_EQ(aes_cbc_decrypt(key, counting_bytes(40)), "");  // not whole blocks
    EXPECT_EQ(aes_cbc_decrypt(counting_bytes(5), aes_cbc_encrypt(key, iv, "x")), "");
    // 24 bytes is a valid AES key length in general, but neither direction accepts it here.
    EXPECT_EQ(aes_cbc_decrypt(counting_bytes(24), aes_cbc_encrypt(key, iv, "x")), "");
    EXPECT_EQ(aes_cbc_encrypt(counting_bytes(24), iv, "x"), "");
    EXPECT_EQ(aes_cbc_encrypt(key, "short", "x"), "");

    // Plaintext blocks ending in 0, in 17, or in a pad whose bytes differ: no valid padding.
    // The vector and one ciphertext block that decrypts to exactly `block`.
    auto raw_block = [&](const std::string& block) { return iv + aes_cbc_encrypt(key, iv, block).substr(16, 16); };
    std::string ends_zero(16, 'a');
    ends_zero.back() = '\0';
    std::string ends_17(16, 'a');
    ends_17.back() = 17;
    // The last byte, 3, claims three padding bytes at 13 to 15, but byte 13 holds 2, so checking
    // the last byte alone would not be enough.
    std::string mixed_pad(16, '\x03');
    mixed_pad[13] = '\x02';
    for (const std::string& block : {ends_zero, ends_17, mixed_pad})
        EXPECT_EQ(aes_cbc_decrypt(key, raw_block(block)), "") << hex(block);
    // A block that is all padding: the empty string.
    EXPECT_EQ(aes_cbc_decrypt(key, aes_cbc_encrypt(key, iv, "")), "");
}

TEST(HashR6Password, RevisionFiveIsOneSha256AndLaterRevisionsAgree) {
    // Revision 5 hashes password, salt and extra bytes joined together, so "a", "bc" and "" below
    // give the digest of "abc".
    const std::string salt = "saltsalt";
    // SHA-256 of "abc".
    EXPECT_EQ(hex(hash_r6_password("a", "bc", "", 5)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string extra = counting_bytes(48);
    EXPECT_EQ(hash_r6_password("pw", salt, extra, 6), hash_r6_password("pw", salt, extra, 7));
    EXPECT_EQ(hash_r6_password("pw", salt, extra, 6).size(), 32u);
    EXPECT_NE(hash_r6_password("pw", salt, extra, 6), hash_r6_password("pw", salt, extra, 5));
    // The extra bytes enter the hash, so leaving them out must change the result.
    EXPECT_NE(hash_r6_password("pw", salt, "", 6), hash_r6_password("pw", salt, extra, 6));
}

}  // namespace
}  // namespace velkora::pdf
