#pragma once
// The picture codecs behind picture documents, one per format. Each decoder checks the picture's
// size from its header against the pixel budget before it decodes a sample, and answers a short
// Russian text of its own on failure. Pure functions, callable from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora/imagedoc/picture.hpp"

namespace velkora::imagedoc {

// "картинка слишком велика: {w} × {h} точек" when w × h exceeds `budget`, else none.
std::optional<std::string> over_pixel_budget(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t budget);

// Each decodes one picture of its format (the first frame of a TIFF, GIF or WebP animation).
std::expected<Picture, std::string> decode_jpeg(std::string_view bytes);
std::expected<Picture, std::string> decode_png(std::string_view bytes);
std::expected<Picture, std::string> decode_bmp(std::string_view bytes);
std::expected<Picture, std::string> decode_gif(std::string_view bytes);
std::expected<Picture, std::string> decode_webp(std::string_view bytes);
std::expected<Picture, std::string> decode_tiff_first_frame(std::string_view bytes);

// The frames of a TIFF file (decode_tiff_frames) under budgets of its own: over `frame_pixels` in
// one frame or `file_pixels` in all frames so far, the file fails with "Кадр TIFF повреждён".
std::expected<std::vector<DecodedPicture>, std::string> decode_tiff_frames_within(
    std::string_view bytes, std::uint64_t frame_pixels, std::uint64_t file_pixels);

// One picture of any of the formats above, recognised by its signature.
std::expected<Picture, std::string> decode_picture(std::string_view bytes);

// A grey or RGB picture as a baseline JPEG file: standard tables scaled to `quality`, every
// component sampled 1 × 1, a JFIF header without a resolution (unit 0, density 1 × 1). Other
// layouts are refused. Error: the encoder's message.
std::expected<std::string, std::string> encode_jpeg(const Picture& picture, int quality);

// The picture with its alpha dropped: Grey or Rgb.
Picture without_alpha(Picture picture);

}  // namespace velkora::imagedoc
