/*
 * Parses the addresses of page images and of bands of their rows. A path is first split into an
 * exact number of segments, so the later steps can index them without checks, and then its numbers
 * are read. A wrong count, an unknown first word or a bad number gives no address.
 */
#include "velkora-documents/page_address.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>

namespace velkora {
namespace {

// Decimal digits with an optional leading "+"; nothing else, and within the type's range.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned(std::string_view text) {
    // std::from_chars accepts no "+", so one is dropped here: "+7" reads as 7, while "++7" fails
    // the digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    // The test for empty text is needed because all_of holds for an empty range, as after a lone
    // "+".
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches overflow: 4294967296 does not fit a 32-bit width and gives none.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits a path, leading "/" dropped, into exactly N segments; none when it has more or fewer.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> path_segments(std::string_view path) {
    // For a path of slashes only, find_first_not_of returns npos; std::min then limits the cut to
    // the whole text.
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    std::array<std::string_view, N> segments;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        // Checked before the write below, so the array is never overrun. A trailing "/" counts as
        // one more, empty segment.
        if (count == N) return std::nullopt;  // one segment more
        const std::size_t slash = path.find('/', start);
        segments[count++] = path.substr(start, slash - start);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (count != N) return std::nullopt;
    return segments;
}

// The document, page and width of segments 1 to 3.
template <std::size_t N>
std::optional<PageImageAddress> page_of(const std::array<std::string_view, N>& segments) {
    const auto document_id = parse_unsigned<std::uint64_t>(segments[1]);
    const auto page_index = parse_unsigned<std::uint64_t>(segments[2]);
    const auto width = parse_unsigned<std::uint32_t>(segments[3]);
    if (!document_id || !page_index || !width) return std::nullopt;
    return PageImageAddress{*document_id, *page_index, *width};
}

}  // namespace

// "/page/7/0/800" gives document 7, page 0, width 800. The width is not limited here;
// clamp_page_image_width does that.
std::optional<PageImageAddress> parse_page_image_path(std::string_view path) {
    const auto segments = path_segments<4>(path);
    if (!segments || ((*segments)[0] != "page" && (*segments)[0] != "thumb")) return std::nullopt;
    return page_of(*segments);
}

// "/band/7/0/800/256/128" adds first row 256 and 128 rows to the page's address.
std::optional<PageBandAddress> parse_page_band_path(std::string_view path) {
    const auto segments = path_segments<6>(path);
    if (!segments || (*segments)[0] != "band") return std::nullopt;
    const auto page = page_of(*segments);
    const auto first_row = parse_unsigned<std::uint32_t>((*segments)[4]);
    const auto rows = parse_unsigned<std::uint32_t>((*segments)[5]);
    if (!page || !first_row || !rows) return std::nullopt;
    return PageBandAddress{*page, *first_row, *rows};
}

std::uint32_t clamp_page_image_width(std::uint32_t width) {
    return std::clamp(width, kMinPageImageWidth, kMaxPageImageWidth);
}

}  // namespace velkora
