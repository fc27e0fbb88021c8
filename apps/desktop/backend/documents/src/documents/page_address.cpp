#include "velkora/documents/page_address.hpp"

#include <algorithm>
#include <charconv>
#include <concepts>

namespace velkora {
namespace {

// Decimal digits with an optional leading "+"; nothing else, and within the type's range.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PageImageAddress> parse_page_image_path(std::string_view path) {
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    std::string_view segments[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        if (count == 4) return std::nullopt;  // a fifth segment
        const std::size_t slash = path.find('/', start);
        segments[count++] = path.substr(start, slash - start);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (count != 4 || (segments[0] != "page" && segments[0] != "thumb")) return std::nullopt;
    const auto document_id = parse_unsigned<std::uint64_t>(segments[1]);
    const auto page_index = parse_unsigned<std::uint64_t>(segments[2]);
    const auto width = parse_unsigned<std::uint32_t>(segments[3]);
    if (!document_id || !page_index || !width) return std::nullopt;
    return PageImageAddress{*document_id, *page_index, *width};
}

std::uint32_t clamp_page_image_width(std::uint32_t width) {
    return std::clamp(width, kMinPageImageWidth, kMaxPageImageWidth);
}

}  // namespace velkora
