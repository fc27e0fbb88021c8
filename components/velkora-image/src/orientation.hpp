#pragma once
// Pictures shown the way their camera held them: the orientation an Exif block records (its
// tag 274, values 1 to 8 as TIFF counts them), and the samples turned and mirrored upright.

#include <cstdint>
#include <expected>
#include <string_view>

#include "velkora-image/picture.hpp"
#include "velkora-pixelops/pixel_ops.hpp"

namespace velkora::image::detail {

// The orientation that the first image directory of an APP1 segment's payload ("Exif\0\0" and a
// TIFF header in either byte order) records; 1 (as stored) when the payload is not Exif, has no
// such entry, is cut short, or records a value outside 1 to 8.
std::uint8_t exif_orientation(std::string_view app1);

// The picture as it is to be shown under `orientation`: 2 mirrored left to right, 3 turned half
// round, 4 mirrored top to bottom, 5 mirrored along its main diagonal, 6 turned a quarter
// clockwise, 7 mirrored along its other diagonal, 8 turned a quarter counter-clockwise; 1 and
// any other value leave it as it is. Fails only when the pixel operations cannot be loaded.
std::expected<Picture, pixelops::PixelOpsError> upright(Picture picture, std::uint8_t orientation);

}  // namespace velkora::image::detail
