#pragma once
// Walking UTF-8 text by code point over offsets of any size (ICU's macros take 32-bit ones).

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace velkora::scanedit::detail {

// The code point at `offset`, which moves past it; a negative value for an ill-formed sequence,
// of which the maximal ill-formed part is passed over. `offset` must be below text.size().
inline UChar32 next_code_point(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + offset;
    const std::size_t left = text.size() - offset;
    const int32_t window = left < U8_MAX_LENGTH ? static_cast<int32_t>(left) : U8_MAX_LENGTH;
    int32_t used = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, used, window, c);
    offset += static_cast<std::size_t>(used);
    return c;
}

}  // namespace velkora::scanedit::detail
