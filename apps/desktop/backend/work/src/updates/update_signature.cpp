/*
 * Reads minisign public keys and signatures and checks a package digest against them with
 * libsodium. A caller decodes the key and the signature text, feeds the package piece by piece to
 * PackageHasher, and hands the finished digest to minisign_verifies(). Malformed keys and
 * signatures give an empty result, and verification succeeds only if both the package signature
 * and the one over the trusted comment hold.
 */
#include "velkora-work/updates/update_signature.hpp"

#include <algorithm>
#include <vector>

namespace velkora {
namespace {

// The algorithm marks of a key ("Ed") and of a prehashed signature ("ED").
constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// libsodium's functions are usable only after its one-time set-up, which is safe to repeat.
bool sodium_ready() {
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure; the static keeps
    // the answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // This is an upper bound on the decoded size: 7 characters get 7 / 4 * 3 + 3 = 6 bytes of
    // room, and resize cuts that to the real length later.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // When an end pointer is given, decoding stops at the first foreign character without failing,
    // so the end is compared with the end of the text to refuse trailing characters such as a line
    // break.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines of a text, a carriage return before each line end dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The caller must have checked that bytes holds at least from + N elements; nothing is tested
// here.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), N, target.begin());
}

bool starts_with_mark(const std::vector<std::uint8_t>& bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

// The setting is the Base64 of a whole key file, whose second line is Base64 again: 2 mark bytes,
// the key id and the 32-byte key.
std::optional<MinisignKey> minisign_key_from_config(std::string_view base64_file) {
    if (!sodium_ready()) return std::nullopt;
    const auto file = from_base64(base64_file);
    if (!file) return std::nullopt;
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() < 2) return std::nullopt;
    const auto bytes = from_base64(lines[1]);
    constexpr std::size_t kSize = 2 + kMinisignKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
    if (!bytes || bytes->size() != kSize || !starts_with_mark(*bytes, kKeyAlgorithm)) return std::nullopt;
    MinisignKey key;
    copy_into(key.id, *bytes, 2);
    copy_into(key.key, *bytes, 2 + kMinisignKeyIdBytes);
    return key;
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
    if (!sodium_ready()) return std::nullopt;
    const auto lines = lines_of(text);
    // The second line carries the signature, the third the trusted comment and the fourth the
    // signature that covers the comment; further lines are ignored.
    if (lines.size() < 4 || !lines[2].starts_with(kTrustedCommentPrefix)) return std::nullopt;
    const auto first = from_base64(lines[1]);
    const auto second = from_base64(lines[3]);
    constexpr std::size_t kSize = 2 + kMinisignKeyIdBytes + crypto_sign_BYTES;
    // The mark differs from the key's only in the case of its second letter. A signature marked
    // "Ed" is made over the file itself, not its hash, and is refused.
    if (!first || first->size() != kSize || !starts_with_mark(*first, kPrehashedAlgorithm) || !second ||
        second->size() != crypto_sign_BYTES) {
        return std::nullopt;
    }
    MinisignSignature signature;
    copy_into(signature.key_id, *first, 2);
    copy_into(signature.signature, *first, 2 + kMinisignKeyIdBytes);
    signature.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
    copy_into(signature.comment_signature, *second, 0);
    return signature;
}

PackageHasher::PackageHasher() {
    sodium_ready();
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageHasher::update(std::string_view bytes) {
    crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

PackageDigest PackageHasher::finish() {
    PackageDigest digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
}

bool minisign_verifies(const MinisignKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t, crypto_generichash_BYTES_MAX> digest) {
    if (!sodium_ready() || signature.key_id != key.id) return false;
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0) {
        return false;
    }
    // The trusted comment is signed together with the first signature.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    // The signed message is the 64 signature bytes followed directly by the comment text, without
    // its prefix.
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    return crypto_sign_verify_detached(signature.comment_signature.data(), signed_comment.data(), signed_comment.size(),
                                       key.key.data()) == 0;
}

}  // namespace velkora
