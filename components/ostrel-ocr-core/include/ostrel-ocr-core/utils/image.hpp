#pragma once
// Pictures of the OCR component: 8-bit RGB pictures (three bytes per pixel, R, G, B, rows from the
// top without padding) and general pictures of a few 8-bit colour types.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::ocr {

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width · height · 3 bytes

    RgbImage() = default;
    // A picture of one colour.
    RgbImage(std::uint32_t width, std::uint32_t height, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0);
    RgbImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);

    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// A picture several owners read and none changes.
using SharedRgbImage = std::shared_ptr<const RgbImage>;

enum class ColorType : std::uint8_t { L8, La8, Rgb8, Rgba8 };

std::uint32_t channel_count(ColorType type);

// A picture of any of the colour types, interleaved, rows from the top without padding.
class DynamicImage {
public:
    DynamicImage() = default;
    DynamicImage(ColorType type, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);
    // Tags an RGB picture as a general one without copying its pixels.
    explicit DynamicImage(RgbImage rgb);

    ColorType color_type() const { return type_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // The picture as 8-bit RGB: moved out when it is one already, otherwise converted (grey
    // repeated in the three colours, alpha dropped).
    RgbImage into_rgb8() &&;

private:
    ColorType type_ = ColorType::Rgb8;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Tags each RGB picture as a general picture without copying its pixels.
std::vector<DynamicImage> wrap_rgb_images(std::vector<RgbImage> images);

// Hands each owned picture on as a shared one without copying its pixels.
std::vector<SharedRgbImage> share_rgb_images(std::vector<RgbImage> images);

}  // namespace ostrel::ocr
