#pragma once
// Pictures that outside renderers write (pdftoppm, mutool draw) as binary PPM files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velkora::testing {

// An 8-bit picture, row by row from the top, `channels` bytes per pixel.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 3;
    std::vector<std::uint8_t> pixels;
};

// A binary PPM (P6) picture with a maximum value of 255; nothing when the file is not one.
std::optional<Picture> read_ppm(const std::filesystem::path& path);

}  // namespace velkora::testing
