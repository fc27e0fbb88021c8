#pragma once
// Fixed values of picture documents; the budgets of the decoders are velkora-image's.

#include <cstddef>
#include <cstdint>

namespace velkora::imagedoc {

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
