/*
 * Wraps nettle's hashes and ciphers in functions that take and return byte strings, and builds the
 * password hash of revisions 5 and 6 on them. The AES functions share one key class and two CBC
 * loops that work on whole blocks, so the public functions check lengths and handle padding before
 * or after calling them. Decryption with padding can report failure through an empty optional; the
 * other AES functions answer unusable input with an empty string.
 */
#include "velkora-pdf/crypto.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

// nettle names its MD5 finaliser md5_digest through a macro; ours has the same name.
#undef md5_digest

namespace velkora::pdf {

namespace {

constexpr std::size_t kBlock = 16;

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint8_t* bytes_of(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

// One AES key, 128 or 256 bits, scheduled for one direction.
class AesKey {
public:
    // The direction is fixed when the key is set, because AES decryption uses a different key
    // schedule. A key set for one direction must not be used for the other.
    enum class Direction { Encrypt, Decrypt };

    // False when the key is neither 16 nor 32 bytes long.
    bool set(std::string_view key, Direction direction) {
        if (key.size() == 16) {
            bits_ = 128;
            direction == Direction::Encrypt ? nettle_aes128_set_encrypt_key(&ctx128_, bytes_of(key))
                                            : nettle_aes128_set_decrypt_key(&ctx128_, bytes_of(key));
            return true;
        }
        if (key.size() == 32) {
            bits_ = 256;
            direction == Direction::Encrypt ? nettle_aes256_set_encrypt_key(&ctx256_, bytes_of(key))
                                            : nettle_aes256_set_decrypt_key(&ctx256_, bytes_of(key));
            return true;
        }
        return false;
    }

    // Needs an earlier successful set; bits_ then tells which of the two contexts holds the
    // schedule.
    void encrypt_block(std::uint8_t* out, const std::uint8_t* in) const {
        bits_ == 128 ? nettle_aes128_encrypt(&ctx128_, kBlock, out, in)
                     : nettle_aes256_encrypt(&ctx256_, kBlock, out, in);
    }
    void decrypt_block(std::uint8_t* out, const std::uint8_t* in) const {
        bits_ == 128 ? nettle_aes128_decrypt(&ctx128_, kBlock, out, in)
                     : nettle_aes256_decrypt(&ctx256_, kBlock, out, in);
    }

private:
    int bits_ = 0;
    aes128_ctx ctx128_{};
    aes256_ctx ctx256_{};
};

using Block = std::array<std::uint8_t, kBlock>;

// CBC over whole blocks; `iv` is the vector before the first block.
std::string cbc_encrypt_blocks(const AesKey& key, Block iv, std::string_view plain) {
    std::string out(plain.size(), '\0');
    for (std::size_t at = 0; at < plain.size(); at += kBlock) {
        Block mixed;
        for (std::size_t i = 0; i < kBlock; ++i)
            mixed[i] = static_cast<std::uint8_t>(iv[i] ^ static_cast<std::uint8_t>(plain[at + i]));
        key.encrypt_block(bytes_of(out) + at, mixed.data());
        std::memcpy(iv.data(), out.data() + at, kBlock);
    }
    return out;
}

std::string cbc_decrypt_blocks(const AesKey& key, Block iv, std::string_view cipher) {
    std::string out(cipher.size(), '\0');
    // The same whole-block rule holds here as for encryption.
    for (std::size_t at = 0; at < cipher.size(); at += kBlock) {
        std::uint8_t* block = bytes_of(out) + at;
        key.decrypt_block(block, bytes_of(cipher) + at);
        for (std::size_t i = 0; i < kBlock; ++i) block[i] ^= iv[i];
        // The next block is mixed with this block's ciphertext, not its plain text, so the chain
        // is taken from the input.
        std::memcpy(iv.data(), cipher.data() + at, kBlock);
    }
    return out;
}

Block block_of(std::string_view sixteen_bytes) {
    Block block{};
    // Reads 16 bytes without a check, so the view must hold at least that many; anything after
    // them is ignored.
    std::memcpy(block.data(), sixteen_bytes.data(), kBlock);
    return block;
}

// SHA-256, SHA-384 or SHA-512 of one byte string, as the revision 6 hash chooses.
std::string sha2_of(int which, std::string_view data) {
    // 0 gives 32 bytes, 1 gives 48 and any other number 64.
    if (which == 0) return sha256_hash({data});
    sha512_ctx ctx;
    std::string out;
    if (which == 1) {
        nettle_sha384_init(&ctx);
        // SHA-384 is SHA-512 with other starting values and a shorter result, so it shares the
        // context and update function.
        nettle_sha512_update(&ctx, data.size(), bytes_of(data));
        out.assign(SHA384_DIGEST_SIZE, '\0');
        nettle_sha384_digest(&ctx, out.size(), bytes_of(out));
    } else {
        nettle_sha512_init(&ctx);
        nettle_sha512_update(&ctx, data.size(), bytes_of(data));
        out.assign(SHA512_DIGEST_SIZE, '\0');
        nettle_sha512_digest(&ctx, out.size(), bytes_of(out));
    }
    return out;
}

}  // namespace

std::string sha256_hash(std::initializer_list<std::string_view> pieces) {
    sha256_ctx ctx;
    nettle_sha256_init(&ctx);
    // The pieces are hashed as if joined, so callers need not build a combined string.
    for (std::string_view piece : pieces) nettle_sha256_update(&ctx, piece.size(), bytes_of(piece));
    std::string out(SHA256_DIGEST_SIZE, '\0');
    nettle_sha256_digest(&ctx, out.size(), bytes_of(out));
    return out;
}

std::string md5_digest(std::initializer_list<std::string_view> pieces) {
    md5_ctx ctx;
    nettle_md5_init(&ctx);
    for (std::string_view piece : pieces) nettle_md5_update(&ctx, piece.size(), bytes_of(piece));
    std::string out(MD5_DIGEST_SIZE, '\0');
    nettle_md5_digest(&ctx, out.size(), bytes_of(out));
    return out;
}

// RC4 is its own inverse: the same call encrypts and decrypts.
std::string rc4_apply(std::string_view key, std::string_view data) {
    static constexpr char kZero = '\0';
    // The cipher needs at least one key byte, so an empty key becomes a single zero byte. That
    // byte is static, which keeps the view valid.
    if (key.empty()) key = std::string_view(&kZero, 1);
    key = key.substr(0, ARCFOUR_MAX_KEY_SIZE);
    arcfour_ctx ctx;
    nettle_arcfour_set_key(&ctx, key.size(), bytes_of(key));
    std::string out(data.size(), '\0');
    if (!data.empty()) nettle_arcfour_crypt(&ctx, data.size(), bytes_of(out), bytes_of(data));
    return out;
}

// `data` is the 16-byte vector followed by the ciphertext. An unusable key length, a broken block
// length and wrong padding all give no value, which keeps failure distinct from an empty result.
std::optional<std::string> aes_cbc_try_decrypt(std::string_view key, std::string_view data) {
    AesKey aes;
    if (!aes.set(key, AesKey::Direction::Decrypt)) return std::nullopt;
    // The vector alone: some writers store an empty string so.
    if (data.size() == kBlock) return std::string();
    // Demanding the vector and at least one block also guarantees that plain.back() below has a
    // byte to read.
    if (data.size() < 2 * kBlock || data.size() % kBlock != 0) return std::nullopt;
    std::string plain = cbc_decrypt_blocks(aes, block_of(data), data.substr(kBlock));
    const auto pad = static_cast<std::uint8_t>(plain.back());
    // The range check comes before the padding is scanned, so plain.end() - pad cannot step
    // outside the last block.
    if (pad < 1 || pad > kBlock) return std::nullopt;
    if (!std::all_of(plain.end() - pad, plain.end(), [pad](char c) { return static_cast<std::uint8_t>(c) == pad; }))
        return std::nullopt;
    // For 48 bytes of input the plain text has 32; a last byte of 5, repeated five times, leaves
    // 27.
    plain.resize(plain.size() - pad);
    return plain;
}

std::string aes_cbc_decrypt(std::string_view key, std::string_view data) {
    // Here a failure and a truly empty text look the same; callers that must tell them apart use
    // aes_cbc_try_decrypt.
    return aes_cbc_try_decrypt(key, data).value_or(std::string());
}

std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data) {
    if (iv.size() != kBlock) return {};
    AesKey aes;
    if (!aes.set(key, AesKey::Direction::Encrypt)) return {};
    // Padding is added even to full blocks, so it can always be removed: 20 bytes get 12 more, 16
    // bytes get 16 more. With the vector in front both come out as 48 bytes.
    const std::size_t pad = kBlock - data.size() % kBlock;
    std::string padded(data);
    padded.append(pad, static_cast<char>(pad));
    return std::string(iv) + cbc_encrypt_blocks(aes, block_of(iv), padded);
}

std::string aes_decrypt_no_iv(std::string_view key, std::string_view data) {
    // No padding is added or removed in this pair of functions, so the data must already be whole
    // blocks. The 32-byte check also means that set cannot fail below.
    if (key.size() != 32 || data.empty() || data.size() % kBlock != 0) return {};
    AesKey aes;
    aes.set(key, AesKey::Direction::Decrypt);
    return cbc_decrypt_blocks(aes, Block{}, data);
}

std::string aes_encrypt_no_iv(std::string_view key, std::string_view data) {
    if (key.size() != 32 || data.empty() || data.size() % kBlock != 0) return {};
    AesKey aes;
    aes.set(key, AesKey::Direction::Encrypt);
    return cbc_encrypt_blocks(aes, Block{}, data);
}

// For revision 5 this is one SHA-256 of the three parts. Other revisions go on to stretch it in
// rounds that mix AES and SHA-2.
std::string hash_r6_password(std::string_view password, std::string_view salt, std::string_view extra,
                             std::int64_t revision) {
    constexpr std::size_t kRepeats = 64;
    constexpr std::uint64_t kMinRounds = 64;
    std::string k = sha256_hash({password, salt, extra});
    if (revision == 5) return k;

    std::string k1;
    for (std::uint64_t round = 1;; ++round) {
        k1.clear();
        k1.reserve((password.size() + k.size() + extra.size()) * kRepeats);
        // The 64 repeats make the length a multiple of 16 whatever the parts measure, as the CBC
        // loop requires. An 8-byte password, a 32-byte k and no extra give 40 * 64 = 2560 bytes.
        for (std::size_t i = 0; i < kRepeats; ++i) {
            k1 += password;
            k1 += k;
            k1 += extra;
        }
        AesKey aes;
        // k has at least 32 bytes in each round: the first 16 are the AES key, the next 16 the
        // vector.
        aes.set(std::string_view(k).substr(0, 16), AesKey::Direction::Encrypt);
        const std::string e = cbc_encrypt_blocks(aes, block_of(std::string_view(k).substr(16)), k1);
        // The first 16 bytes as a big-endian number, modulo 3: 256 ≡ 1 (mod 3), so their sum.
        unsigned sum = 0;
        for (std::size_t i = 0; i < kBlock; ++i) sum += static_cast<std::uint8_t>(e[i]);
        // The remainder picks the hash, so k changes its length between 32, 48 and 64 bytes from
        // round to round.
        k = sha2_of(static_cast<int>(sum % 3), e);
        const auto last = static_cast<std::uint8_t>(e.back());
        // The first test also keeps round - 32 from wrapping below zero. Round 64 ends the loop if
        // the last byte is at most 32; by round 287 the limit is 255, so the loop always ends.
        if (round >= kMinRounds && last <= round - 32) break;
    }
    // The last round may have left 48 or 64 bytes; the result is the first 32.
    k.resize(32);
    return k;
}

}  // namespace velkora::pdf
