#pragma once
// A page picture in 8-bit RGB and its grey picture, with their basic operations: grey
// conversion, the Otsu threshold and right-angle turns.

#include <cstdint>

#include "velkora-image/picture.hpp"

namespace velkora::ocr {

// A page picture: an image::Picture with layout Rgb (three bytes per pixel, R, G, B, rows from
// the top, no padding).
using PageRaster = image::Picture;

// A grey picture: an image::Picture with layout Grey, one byte per pixel in the same order; 0 is
// black, 255 white.
using GreyImage = image::Picture;

// The grey picture of an Rgb one: round(0.299 R + 0.587 G + 0.114 B) in single precision, halves
// away from zero.
GreyImage rgb_to_gray(const image::PictureView& raster);

// The Otsu level T of a grey picture: values below T count as dark. 128 for a picture without
// pixels, 129 for a picture of one value.
std::uint8_t otsu_threshold(const image::PictureView& image);

// An Rgb picture turned: 90, a quarter turn clockwise; 180, a half turn; 270, a quarter turn
// counter-clockwise; any other value, an unchanged copy.
PageRaster rotate_page_raster(const image::PictureView& raster, std::uint16_t turn);

}  // namespace velkora::ocr
