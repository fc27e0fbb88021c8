#pragma once
// Limits and fixed values of picture documents.

#include <cstddef>
#include <cstdint>

namespace velkora::imagedoc {

// Pictures are refused from their header, before any sample is decoded, when one frame has more
// pixels than this (2^28: a 16384 × 16384 picture, 768 MiB as RGB) ...
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
// ... or when all frames of one file together have more than this (2^30).
inline constexpr std::uint64_t kMaxFilePixels = std::uint64_t{1} << 30;
// The most bytes the TIFF decoder may allocate at once (a strip or tile buffer).
inline constexpr std::uint64_t kMaxTiffAllocation = kMaxFramePixels * 4;

// Resolutions outside this range (dots per inch, both ends usable) are taken as not recorded.
inline constexpr double kMinUsableDpi = 50.0;
inline constexpr double kMaxUsableDpi = 2400.0;
// The resolution of a picture without a usable one, unless its long side would then exceed A4.
inline constexpr double kDefaultDpi = 300.0;
// The long side of an A4 page in inches (297 mm).
inline constexpr double kA4LongSideInches = 11.692913385826772;
inline constexpr double kPointsPerInch = 72.0;

// Quality of the JPEG pictures that become pages.
inline constexpr int kPageJpegQuality = 90;

// How far into a JPEG file the JFIF header is looked for.
inline constexpr std::size_t kJfifSearchBytes = 64;

}  // namespace velkora::imagedoc
