/*
 * Builds and converts 8-bit pictures: a packed RGB one, and one whose channel count follows from
 * its colour type. Constructors that take raw bytes abort on a wrong buffer size, so later code
 * can index by the sides alone. Conversions move pixel buffers where the layout allows it.
 */
#include "ostrel-ocr-core/utils/image.hpp"

#include <cstdlib>

namespace ostrel::ocr {

RgbImage::RgbImage(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
}

RgbImage::RgbImage(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> bytes)
    : width(w), height(h), pixels(std::move(bytes)) {
    // Widened before multiplying because the product can pass 32 bits: 40000 x 40000 x 3 is 4.8
    // billion.
    if (pixels.size() != static_cast<std::size_t>(w) * h * 3) std::abort();
}

std::uint32_t channel_count(ColorType type) {
    switch (type) {
        case ColorType::L8: return 1;
        case ColorType::La8: return 2;
        case ColorType::Rgb8: return 3;
        case ColorType::Rgba8: return 4;
    }
    return 3;
}

DynamicImage::DynamicImage(ColorType type, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels)
    : type_(type), width_(width), height_(height), pixels_(std::move(pixels)) {
    if (pixels_.size() != static_cast<std::size_t>(width) * height * channel_count(type)) std::abort();
}

// Takes over the buffer without a size check, relying on the RGB picture's sides matching its
// pixels.
DynamicImage::DynamicImage(RgbImage rgb)
    : type_(ColorType::Rgb8), width_(rgb.width), height_(rgb.height), pixels_(std::move(rgb.pixels)) {}

// Uses the picture up: an Rgb8 buffer is moved out, the other types are copied into a new one.
RgbImage DynamicImage::into_rgb8() && {
    if (type_ == ColorType::Rgb8) return RgbImage(width_, height_, std::move(pixels_));
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    const std::uint32_t channels = channel_count(type_);
    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t* src = pixels_.data() + p * channels;
        // Grey is repeated over all three channels and alpha is dropped without blending, so a La8
        // pixel (90, 128) becomes (90, 90, 90).
        const bool grey = channels <= 2;
        rgb[p * 3] = src[0];
        rgb[p * 3 + 1] = grey ? src[0] : src[1];
        rgb[p * 3 + 2] = grey ? src[0] : src[2];
    }
    return RgbImage(width_, height_, std::move(rgb));
}

std::vector<DynamicImage> wrap_rgb_images(std::vector<RgbImage> images) {
    std::vector<DynamicImage> wrapped;
    wrapped.reserve(images.size());
    for (auto& image : images) wrapped.emplace_back(std::move(image));
    return wrapped;
}

std::vector<SharedRgbImage> share_rgb_images(std::vector<RgbImage> images) {
    std::vector<SharedRgbImage> shared;
    shared.reserve(images.size());
    // The pixels move into a read-only object, so several holders can share them without a copy.
    for (RgbImage& image : images) shared.push_back(std::make_shared<const RgbImage>(std::move(image)));
    return shared;
}

}  // namespace ostrel::ocr
