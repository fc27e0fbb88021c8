/*
 * Cuts regions out of an RGB picture, either as an upright bounding box or as a four-cornered area
 * straightened by a perspective warp. For the warp, the corners are put in a fixed order and
 * mapped to a rectangle by solving for a 3 x 3 matrix, whose inverse tells each output pixel where
 * to sample the source. Sampling is bicubic and rows are filled in parallel. Four-point crops that
 * come out tall are turned at the end, and unusable geometry is returned as an error.
 */
#include "ostrel-ocr-core/utils/transform.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/linear_solve.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/rotate.hpp"

namespace ostrel::ocr {
namespace {

constexpr float f32_epsilon = 1.1920929e-7f;

std::uint32_t to_u32(float v) { return saturating_cast<std::uint32_t>(v); }

// The cubic convolution kernel with a = −0.5.
float cubic(float t) {
    t = std::fabs(t);
    if (t <= 1.0f) return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f) return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

float distance(Point a, Point b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }

// Top-left, top-right, bottom-right, bottom-left.
std::array<Point, 4> ordered_corners(Polygon points) {
    // Sorting by x separates the left pair from the right pair, and y then orders each pair. The
    // points (10,0), (0,0), (0,5), (10,5) come out as (0,0), (10,0), (10,5), (0,5). Exactly four
    // points are needed.
    std::stable_sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    const bool second_left_higher = points[1].y < points[0].y;
    const bool second_right_higher = points[3].y < points[2].y;
    return {second_left_higher ? points[1] : points[0], second_right_higher ? points[3] : points[2],
            second_right_higher ? points[2] : points[3], second_left_higher ? points[0] : points[1]};
}

// Finds the matrix that takes the source corners to the corners of a w x h rectangle. Its last
// entry is fixed at 1, which leaves eight unknowns, and each of the four corners gives two
// equations. Corners that make the system singular give no matrix.
std::optional<Matrix3> perspective_to(const std::array<Point, 4>& source, float w, float h) {
    const std::array<Point, 4> target{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    Matrix8 a{};
    Vector8 b{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = source[i];
        const auto [u, v] = target[i];
        // Comes from u = (s0·x + s1·y + s2) / (s6·x + s7·y + 1) multiplied out, with the terms in
        // s6 and s7 brought to the left; the row for v is built the same way.
        a[2 * i] = {x, y, 1, 0, 0, 0, -u * x, -u * y};
        b[2 * i] = u;
        a[2 * i + 1] = {0, 0, 0, x, y, 1, -v * x, -v * y};
        b[2 * i + 1] = v;
    }
    auto solved = solve_lu8(a, b);
    if (!solved) return std::nullopt;
    const Vector8& s = *solved;
    return Matrix3{{{s[0], s[1], s[2]}, {s[3], s[4], s[5]}, {s[6], s[7], 1.0f}}};
}

// Divides the transposed cofactors by the determinant; the three cofactors of the first row serve
// both the determinant and the first column of the result.
std::optional<Matrix3> inverted(const Matrix3& m) {
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0.0f) return std::nullopt;
    return Matrix3{
        {{c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
         {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
         {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}}};
}

// Samples beyond the border repeat the edge pixel. The size must be at least 1, or the bounds of
// the clamp would be reversed.
std::int64_t clamped(float index, std::int64_t size) {
    return std::clamp<std::int64_t>(saturating_cast<std::int64_t>(index), 0, size - 1);
}

}  // namespace

OcrError image_processing_error(std::string message) {
    return OcrError::Processing{ProcessingKind::ImageProcessing, std::move(message),
                                box_error(OpaqueError("Image processing failed"))};
}

// The rectangle must lie inside the picture; the crop functions below clip it before calling.
RgbImage copy_sub_image(const RgbImage& image, std::uint32_t left, std::uint32_t top, std::uint32_t width,
                        std::uint32_t height) {
    RgbImage out(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(image.pixel(left, top + y), static_cast<std::size_t>(width) * 3, out.pixel(0, y));
    return out;
}

// Fills one output row by mapping each of its pixels back into the source, so no output pixel is
// left without a value. The source must not be empty.
void warp_perspective_sample(const Matrix3& inverse, const RgbImage& source, std::uint32_t row,
                             std::span<std::uint8_t> out_row) {
    const auto width = static_cast<std::int64_t>(source.width);
    const auto height = static_cast<std::int64_t>(source.height);
    const float r = static_cast<float>(row);
    for (std::size_t i = 0; i < out_row.size() / 3; ++i) {
        const float c = static_cast<float>(i);
        std::uint8_t* out = out_row.data() + i * 3;
        const float d = inverse[2][0] * c + inverse[2][1] * r + inverse[2][2];
        // A divisor this close to zero gives no usable source position, so the pixel takes the
        // source's top-left colour.
        if (std::fabs(d) <= f32_epsilon) {
            std::copy_n(source.pixel(0, 0), 3, out);
            continue;
        }
        const float sx = (inverse[0][0] * c + inverse[0][1] * r + inverse[0][2]) / d;
        const float sy = (inverse[1][0] * c + inverse[1][1] * r + inverse[1][2]) / d;
        const float fx = std::floor(sx), fy = std::floor(sy);
        const float tx = sx - fx, ty = sy - fy;
        // Weights for the pixels at floor - 1 to floor + 2. A fraction of 0.5 gives -0.0625,
        // 0.5625, 0.5625 and -0.0625, which add up to 1; a fraction of 0 puts the whole weight on
        // the second pixel.
        const float wx[4] = {cubic(tx + 1.0f), cubic(tx), cubic(tx - 1.0f), cubic(tx - 2.0f)};
        const float wy[4] = {cubic(ty + 1.0f), cubic(ty), cubic(ty - 1.0f), cubic(ty - 2.0f)};
        std::uint32_t xs[4];
        for (int k = 0; k < 4; ++k) xs[k] = static_cast<std::uint32_t>(clamped(fx + static_cast<float>(k - 1), width));
        float sums[3] = {0.0f, 0.0f, 0.0f};
        for (int j = 0; j < 4; ++j) {
            const auto y = static_cast<std::uint32_t>(clamped(fy + static_cast<float>(j - 1), height));
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* p = source.pixel(xs[k], y);
                const float weight = wy[j] * wx[k];
                for (int ch = 0; ch < 3; ++ch) sums[ch] += weight * static_cast<float>(p[ch]);
            }
        }
        for (int ch = 0; ch < 3; ++ch) out[ch] = round_to_sample(sums[ch]);
    }
}

RgbImage rotate_tall_crop(RgbImage crop) {
    // The limit itself counts as tall: a 40 x 60 crop is turned, a 40 x 59 one is not.
    if (!(static_cast<float>(crop.height) >= 1.5f * static_cast<float>(crop.width))) return crop;
    emit_diagnostic(DiagnosticLevel::Debug,
                    fmt::format("Rotating image due to aspect ratio: {}x{}", crop.width, crop.height));
    return rotate_counter_clockwise(crop);
}

// Clips the polygon's extent to the picture and copies that rectangle, with the upper bounds
// exclusive. In a picture 100 wide, an extent of -5 to 120 becomes columns 0 to 100.
std::expected<RgbImage, OcrError> crop_to_bounding_box(const RgbImage& image, const Polygon& polygon) {
    if (polygon.empty()) return std::unexpected(image_processing_error("Empty bounding box"));
    const PointExtent e = extent_of(polygon);
    // The test for zero keeps width - 1 from wrapping around to a huge unsigned value.
    const std::uint32_t x0 = image.width == 0 ? 0 : std::min(to_u32(std::fmax(e.min_x, 0.0f)), image.width - 1);
    const std::uint32_t y0 = image.height == 0 ? 0 : std::min(to_u32(std::fmax(e.min_y, 0.0f)), image.height - 1);
    const std::uint32_t x1 = std::min(to_u32(e.max_x), image.width);
    const std::uint32_t y1 = std::min(to_u32(e.max_y), image.height);
    if (x0 < x1 && y0 < y1) return copy_sub_image(image, x0, y0, x1 - x0, y1 - y0);
    return std::unexpected(
        image_processing_error(fmt::format("Invalid crop region: ({}, {}) to ({}, {})", x0, y0, x1, y1)));
}

std::expected<RgbImage, OcrError> crop_rotated_region(const RgbImage& image, const Polygon& points) {
    if (points.size() != 4) return std::unexpected(OcrError::invalid_input("Box must contain exactly 4 points"));
    const PointExtent e = extent_of(points);
    const std::uint32_t x0 = to_u32(std::fmax(e.min_x, 0.0f));
    const std::uint32_t x1 = to_u32(std::fmin(e.max_x, static_cast<float>(image.width)));
    const std::uint32_t y0 = to_u32(std::fmax(e.min_y, 0.0f));
    const std::uint32_t y1 = to_u32(std::fmin(e.max_y, static_cast<float>(image.height)));
    // Must come before the copy, because the unsigned differences below would wrap if the bounds
    // were reversed.
    if (x1 <= x0 || y1 <= y0) return std::unexpected(OcrError::invalid_input("Invalid crop region"));
    RgbImage region = copy_sub_image(image, x0, y0, x1 - x0, y1 - y0);

    Polygon moved;
    // The warp reads from the cut-out region, so the corners have to be relative to its origin.
    for (const Point& p : points) moved.push_back({p.x - static_cast<float>(x0), p.y - static_cast<float>(y0)});
    const std::array<Point, 4> corners = ordered_corners(std::move(moved));
    const auto rw = static_cast<float>(x1 - x0), rh = static_cast<float>(y1 - y0);
    // An upright box with whole-number corners fills its region exactly and needs no warp. The
    // comparison is exact, so any difference in a corner leads to the warp.
    if (corners == std::array<Point, 4>{{{0, 0}, {rw, 0}, {rw, rh}, {0, rh}}})
        return rotate_tall_crop(std::move(region));

    const auto [tl, tr, br, bl] = corners;
    // The longer of two opposite sides sets the size, so the longer one is not shrunk: a top of 98
    // and a bottom of 102 give a width of 102.
    const std::uint32_t width = to_u32(std::round(std::max(distance(tl, tr), distance(br, bl))));
    const std::uint32_t height = to_u32(std::round(std::max(distance(tl, bl), distance(tr, br))));
    if (width == 0 || height == 0) return std::unexpected(OcrError::invalid_input("Invalid crop dimensions"));
    auto forward = perspective_to(corners, static_cast<float>(width), static_cast<float>(height));
    if (!forward) return std::unexpected(OcrError::invalid_input("Cannot solve perspective transformation"));
    // The solved matrix leads from source to output, while sampling needs the way back.
    auto inverse = inverted(*forward);
    if (!inverse) return std::unexpected(OcrError::invalid_input("Cannot invert transformation matrix"));

    RgbImage warped(width, height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    // Each call writes only its own row and reads shared data that no longer changes, so rows can
    // run in parallel without a lock.
    auto fill = [&](std::uint32_t r) {
        warp_perspective_sample(*inverse, region, r, std::span(warped.pixel(0, r), row_bytes));
    };
    if (height == 1) {
        fill(0);
    } else {
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height),
                          [&](const tbb::blocked_range<std::uint32_t>& rows) {
                              for (std::uint32_t r = rows.begin(); r != rows.end(); ++r) fill(r);
                          });
    }
    // Turned only now, so that the straightened sides decide and not those of the slanted box's
    // extent.
    return rotate_tall_crop(std::move(warped));
}

}  // namespace ostrel::ocr
