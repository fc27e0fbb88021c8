#pragma once
// Border following on a binary picture (Suzuki and Abe): every border, outer ones and holes,
// in the order a raster scan meets their first pixel, each as the integer points along it.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::ocr {

struct ContourPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ContourPoint&, const ContourPoint&) = default;
};

enum class BorderKind : std::uint8_t { Outer, Hole };

struct Contour {
    std::vector<ContourPoint> points;
    BorderKind kind = BorderKind::Outer;
};

// `pixels` holds width × height bytes, row by row; any non-zero byte is foreground. Pixels
// outside the picture count as background.
std::vector<Contour> trace_contours(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

}  // namespace ostrel::ocr
