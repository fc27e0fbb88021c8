// The pixel budget and the general picture decoder: the format is recognised
// from the content, whatever the file's extension says.

#include <fmt/format.h>

#include "velkora-image/codecs.hpp"

namespace velkora::image {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

bool is_tiff(std::string_view b) {
    using namespace std::string_view_literals;
    return starts_with_bytes(b, "II*\0"sv) || starts_with_bytes(b, "MM\0*"sv) || starts_with_bytes(b, "II+\0"sv) ||
           starts_with_bytes(b, "MM\0+"sv);
}

}  // namespace

std::optional<ImageError> over_pixel_budget(std::uint64_t width, std::uint64_t height, std::uint64_t budget) {
    // Sides come from 32-bit fields, so the product fits in 64 bits.
    if (width * height <= budget) return std::nullopt;
    return ImageError{ImageErrorKind::TooLarge, fmt::format("картинка слишком велика: {} × {} точек", width, height)};
}

std::optional<ImageError> over_compressed_budget(std::uint64_t width, std::uint64_t height, std::uint64_t input_bytes,
                                                 std::uint64_t pixels_per_byte) {
    // Both factors of the budget are far below 2^32, so neither product overflows.
    if (width * height <= input_bytes * pixels_per_byte) return std::nullopt;
    return ImageError{
        ImageErrorKind::TooLarge,
        fmt::format("картинка слишком велика для {} байт сжатых данных: {} × {} точек", input_bytes, width, height)};
}

std::expected<Picture, ImageError> decode_picture(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(bytes, "\xFF\xD8"sv)) return decode_jpeg(bytes);
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n"sv)) return decode_png(bytes);
    if (starts_with_bytes(bytes, "BM"sv)) return decode_bmp(bytes);
    if (is_tiff(bytes)) return decode_tiff_first_frame(bytes);
    if (starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv)) return decode_gif(bytes);
    if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
        return decode_webp(bytes);
    return std::unexpected(ImageError{ImageErrorKind::UnknownFormat, "формат картинки не распознан"});
}

Picture without_alpha(Picture picture) {
    if (picture.layout != PictureLayout::GreyAlpha && picture.layout != PictureLayout::Rgba) return picture;
    const std::size_t from = channel_count(picture.layout);
    const std::size_t to = from - 1;
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    std::uint8_t* samples = picture.samples.data();
    // Compacts in place: every write lands at or before the read position.
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t c = 0; c < to; ++c) samples[to * i + c] = samples[from * i + c];
    picture.samples.resize(pixels * to);
    picture.samples.shrink_to_fit();
    picture.layout = picture.layout == PictureLayout::Rgba ? PictureLayout::Rgb : PictureLayout::Grey;
    return picture;
}

}  // namespace velkora::image
