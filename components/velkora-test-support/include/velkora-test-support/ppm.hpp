#pragma once
// Pictures that outside renderers write (pdftoppm, mutool draw, Ghostscript) as binary PPM files.

#include <filesystem>
#include <optional>

#include "velkora-image/picture.hpp"

namespace velkora::testing {

using Picture = image::Picture;

// A binary PPM (P6) picture with a maximum value of 255, as an RGB picture; nothing when the
// file is not one.
std::optional<Picture> read_ppm(const std::filesystem::path& path);

}  // namespace velkora::testing
