#pragma once
// SHA-256 digests as the component uses them: the first 16 bytes in lower-case hex.

#include <string>
#include <string_view>

namespace velkora::ai {

// 32 lower-case hex digits: the first 16 bytes of the SHA-256 digest of the bytes.
std::string sha256_hex16(std::string_view bytes);

}  // namespace velkora::ai
