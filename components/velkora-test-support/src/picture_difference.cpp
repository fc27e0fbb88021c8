/*
 * Walks the common area of both pictures once, adding up channel differences, counting pixels that
 * stand out and summing brightness per 8 × 8 block. The block sums then go into a Pearson
 * correlation, which compares coarse layout and ignores a uniform shift in brightness. Pixels are
 * paired from the top left corner without scaling.
 */
#include "velkora-test-support/picture_difference.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace velkora::testing {

Difference compare_rgb(image::PictureView a, image::PictureView b) {
    using image::PictureView;
    const std::uint32_t width = std::min(a.width, b.width);
    const std::uint32_t height = std::min(a.height, b.height);
    // Each picture is indexed with its own width and channel count, as the two may differ in both.
    const auto pixel = [](const PictureView& p, std::uint32_t x, std::uint32_t y) {
        return &p.samples[(std::size_t(y) * p.width + x) * image::channel_count(p.layout)];
    };
    const auto farthest_channel = [](const std::uint8_t* p, const std::uint8_t* q) {
        return std::max<int>(
            {std::abs(int(p[0]) - int(q[0])), std::abs(int(p[1]) - int(q[1])), std::abs(int(p[2]) - int(q[2]))});
    };
    // Whether the pixel of `p` at (x, y) is far from every pixel of `q` around it.
    const auto stands_out = [&](const PictureView& p, const PictureView& q, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* own = pixel(p, x, y);
        // The window is clamped to the common area; without the test for 0, the unsigned y - 1
        // would wrap.
        for (std::uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, height - 1); ++ny) {
            for (std::uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, width - 1); ++nx) {
                if (farthest_channel(own, pixel(q, nx, ny)) <= 64) return false;
            }
        }
        return true;
    };
    double absolute = 0;
    std::size_t mismatched = 0;
    const std::uint32_t blocks_x = width / 8, blocks_y = height / 8;
    std::vector<double> blocks_a(std::size_t(blocks_x) * blocks_y), blocks_b(blocks_a.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pa = pixel(a, x, y);
            const std::uint8_t* pb = pixel(b, x, y);
            for (int c = 0; c < 3; ++c) absolute += std::abs(int(pa[c]) - int(pb[c]));
            // Both directions are needed: a lone black dot in `a` on white stands out against a
            // white `b`, while the white pixels of `b` still find white neighbours in `a`.
            if (stands_out(a, b, x, y) || stands_out(b, a, x, y)) ++mismatched;
            // Partial blocks are left out: at width 20, columns 16 to 19 count above but not in
            // the correlation.
            if (x / 8 < blocks_x && y / 8 < blocks_y) {
                const std::size_t block = std::size_t(y / 8) * blocks_x + x / 8;
                blocks_a[block] += pa[0] + pa[1] + pa[2];
                blocks_b[block] += pb[0] + pb[1] + pb[2];
            }
        }
    }
    const double n = double(width) * height;
    Difference difference;
    difference.mean_absolute = absolute / (n * 3);
    difference.mismatched = double(mismatched) / n;
    double sum_a = 0, sum_b = 0, sum_aa = 0, sum_bb = 0, sum_ab = 0;
    for (std::size_t i = 0; i < blocks_a.size(); ++i) {
        sum_a += blocks_a[i];
        sum_b += blocks_b[i];
        sum_aa += blocks_a[i] * blocks_a[i];
        sum_bb += blocks_b[i] * blocks_b[i];
        sum_ab += blocks_a[i] * blocks_b[i];
    }
    const double m = double(blocks_a.size());
    const double covariance = sum_ab / m - (sum_a / m) * (sum_b / m);
    // Rounding can push a variance slightly below zero. With no whole block, 0 / 0 gives NaN, and
    // std::max returns its first argument, 0.0, so the plain case below applies.
    const double variance_a = std::max(0.0, sum_aa / m - (sum_a / m) * (sum_a / m));
    const double variance_b = std::max(0.0, sum_bb / m - (sum_b / m) * (sum_b / m));
    if (variance_a < 1e-9 || variance_b < 1e-9) {
        // A plain picture correlates only with another plain one.
        difference.block_correlation = variance_a < 1e-9 && variance_b < 1e-9 ? 1.0 : 0.0;
    } else {
        difference.block_correlation = covariance / std::sqrt(variance_a * variance_b);
    }
    return difference;
}

}  // namespace velkora::testing
