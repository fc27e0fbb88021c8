#pragma once
// How far a picture of ours is from an outside renderer's picture of the same page.

#include "velkora-test-support/ppm.hpp"

namespace velkora::testing {

// How far two colour pictures (RGB, or RGBA with the alpha left out) are apart over their common
// area.
struct Difference {
    // Per channel, on the 0..255 scale.
    double mean_absolute = 0;
    // The share of places where a pixel of one picture differs by more than 64 in some channel
    // from every pixel of the other around the same place (3 × 3): anti-aliasing and sub-pixel
    // shifts of edges do not count, missing or extra ink does.
    double mismatched = 0;
    // Correlation of the mean grey of 8 × 8 blocks; 1 for equal pictures.
    double block_correlation = 0;
};
Difference compare_rgb(image::PictureView a, image::PictureView b);

}  // namespace velkora::testing
