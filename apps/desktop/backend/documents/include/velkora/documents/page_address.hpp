#pragma once
// The path of a page-image request of the window's velkora scheme:
// "/page/<document id>/<page index>/<width>".

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkora {

// Widths that a page-image address may ask for; others are clamped into this range.
inline constexpr std::uint32_t kMinPageImageWidth = 64;
inline constexpr std::uint32_t kMaxPageImageWidth = 4000;

struct PageImageAddress {
    std::uint64_t document_id = 0;
    std::uint64_t page_index = 0;  // 0-based
    std::uint32_t width = 0;       // as asked, not yet clamped
};

// Parses a request path without its query. Leading "/" are dropped; the rest must be exactly four
// segments: "page" or "thumb" (served alike), then two unsigned 64-bit and one unsigned 32-bit
// decimal number, each of digits with an optional leading "+". Anything else gives nothing.
std::optional<PageImageAddress> parse_page_image_path(std::string_view path);

// Clamps an asked width into kMinPageImageWidth..kMaxPageImageWidth.
std::uint32_t clamp_page_image_width(std::uint32_t width);

}  // namespace velkora
