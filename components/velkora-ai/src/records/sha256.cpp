/*
 * Hashes bytes with Nettle and turns the first half of the digest into text.
 */
#include "records/sha256.hpp"

#include <array>

#include <nettle/sha2.h>

namespace velkora::ai {

std::string sha256_hex16(std::string_view bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&ctx, digest.size(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    // The high four bits come first, so the byte 0x3A gives "3a". Sixteen bytes fill the 32
    // characters reserved above.
    for (std::size_t i = 0; i < 16; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace velkora::ai
