#pragma once
// Decoded pictures: the samples a picture decoder delivers, a picture read in place, and one page
// picture of a picture file with the resolution recorded in it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velkora::image {

// How the samples of a picture are laid out: 8 bits per sample, channels interleaved.
enum class PictureLayout : std::uint8_t { Grey, GreyAlpha, Rgb, Rgba };

// Samples per pixel of a layout.
constexpr std::size_t channel_count(PictureLayout layout) {
    switch (layout) {
        case PictureLayout::Grey: return 1;
        case PictureLayout::GreyAlpha: return 2;
        case PictureLayout::Rgb: return 3;
        case PictureLayout::Rgba: return 4;
    }
    return 3;
}

// True for the layouts without colour (grey, grey with alpha).
constexpr bool is_grey(PictureLayout layout) {
    return layout == PictureLayout::Grey || layout == PictureLayout::GreyAlpha;
}

// A picture: rows from the top, each row from the left, packed without padding
// (samples.size() == width × height × channel_count(layout)).
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureLayout layout = PictureLayout::Rgb;
    std::vector<std::uint8_t> samples;
};

// A picture read where its samples are, laid out as a Picture's: a Picture's own, or the pixels of
// another owner (a rendered page, a page of the recogniser). The samples outlive the view.
struct PictureView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureLayout layout = PictureLayout::Rgb;
    std::span<const std::uint8_t> samples;

    PictureView() = default;
    PictureView(std::uint32_t w, std::uint32_t h, PictureLayout l, std::span<const std::uint8_t> s)
        : width(w), height(h), layout(l), samples(s) {}
    // Every picture reads as its view.
    PictureView(const Picture& picture)
        : width(picture.width), height(picture.height), layout(picture.layout), samples(picture.samples) {}
};

// One page picture of a picture file.
struct DecodedPicture {
    // Horizontal resolution in dots per inch, as the file records it; none when it records none.
    bool resolution_known = false;
    double dpi = 0.0;
    Picture picture;
};

}  // namespace velkora::image
