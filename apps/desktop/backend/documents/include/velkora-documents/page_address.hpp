#pragma once
// The paths of page-image requests of the window's velkora scheme:
// "/page/<document id>/<page index>/<width>", a whole page picture, and
// "/band/<document id>/<page index>/<width>/<first row>/<rows>", some rows of that picture.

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

// Rows first_row .. first_row + rows − 1 of the page picture that `page` names.
struct PageBandAddress {
    PageImageAddress page;
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
};

// Parses a request path without its query. Leading "/" are dropped; the rest must be exactly four
// segments: "page" or "thumb" (served alike), then two unsigned 64-bit and one unsigned 32-bit
// decimal number, each of digits with an optional leading "+". Anything else gives nothing.
std::optional<PageImageAddress> parse_page_image_path(std::string_view path);

// Parses a band path as parse_page_image_path parses a page path: exactly six segments, "band",
// then the document id, page index and width, then the first row and the number of rows (unsigned
// 32-bit), each of digits with an optional leading "+".
std::optional<PageBandAddress> parse_page_band_path(std::string_view path);

// Clamps an asked width into kMinPageImageWidth..kMaxPageImageWidth.
std::uint32_t clamp_page_image_width(std::uint32_t width);

}  // namespace velkora
