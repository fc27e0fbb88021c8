#pragma once
// The minisign signature of an update package, checked with libsodium.
//
// A public key file is a comment line and a key line; the key line is the Base64 of "Ed", the
// 8-byte key id and the 32-byte Ed25519 key. The configuration carries the Base64 of the whole
// file. A signature file ("{package}.minisig") is four lines: a comment, the Base64 of "ED", the
// key id and the Ed25519 signature of the package's BLAKE2b-512 digest, "trusted comment: " and
// its text, and the Base64 of the signature of the first signature followed by that text. Only
// these prehashed signatures are accepted: the package is never held in memory whole, and minisign
// makes them by default.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace velkora {

inline constexpr std::size_t kMinisignKeyIdBytes = 8;

struct MinisignKey {
    std::array<std::uint8_t, kMinisignKeyIdBytes> id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// The key of the configuration's text: the Base64 of a whole public key file. None when the
// text is not one.
std::optional<MinisignKey> minisign_key_from_config(std::string_view base64_file);

struct MinisignSignature {
    std::array<std::uint8_t, kMinisignKeyIdBytes> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> comment_signature{};
};

// The signature of a signature file's text; none when the text is not a prehashed signature.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);

using PackageDigest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

// The BLAKE2b-512 digest that a prehashed signature covers, made from the bytes as they arrive.
class PackageHasher {
public:
    PackageHasher();
    void update(std::string_view bytes);
    PackageDigest finish();

private:
    crypto_generichash_state state_;
};

// True when `key` made the signature over a file of `digest` and also signed its trusted comment.
bool minisign_verifies(const MinisignKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t, crypto_generichash_BYTES_MAX> digest);

}  // namespace velkora
