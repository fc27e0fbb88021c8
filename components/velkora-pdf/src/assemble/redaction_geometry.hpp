#pragma once
// The geometry of redaction: which glyphs, pictures and annotations an area takes, and where an
// area falls in a picture's samples.

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "velkora-pdf/content_interpreter.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf::detail {

// The area with its corners ordered.
inline PdfRect normalized(const PdfRect& area) {
    return PdfRect{std::fmin(area.x0, area.x1), std::fmin(area.y0, area.y1), std::fmax(area.x0, area.x1),
                   std::fmax(area.y0, area.y1)};
}

// Whether the centre of `box` lies in one of the areas, bounds included; a NaN centre never does.
inline bool centre_in_areas(const Box& box, const std::vector<PdfRect>& areas) {
    const double cx = (box.x0 + box.x1) * 0.5, cy = (box.y0 + box.y1) * 0.5;
    for (const PdfRect& area : areas)
        if (area.x0 <= cx && cx <= area.x1 && area.y0 <= cy && cy <= area.y1) return true;
    return false;
}

// A positive overlap of the box with the area; touching edges do not count.
inline bool overlaps(const Box& box, const PdfRect& area) {
    return box.x1 > area.x0 && area.x1 > box.x0 && box.y1 > area.y0 && area.y1 > box.y0;
}

inline bool overlaps_any(const Box& box, const std::vector<PdfRect>& areas) {
    for (const PdfRect& area : areas)
        if (overlaps(box, area)) return true;
    return false;
}

// The inverse of the matrix; none when |det| < 1e-12.
inline std::optional<Matrix> invert_matrix(const Matrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::abs(det) >= 1e-12)) return std::nullopt;
    Matrix inverse{m.d / det, -m.b / det, -m.c / det, m.a / det, 0.0, 0.0};
    inverse.e = -(m.e * inverse.a + m.f * inverse.c);
    inverse.f = -(m.e * inverse.b + m.f * inverse.d);
    return inverse;
}

// The value limited to [0, bound]; NaN stays NaN.
inline double clamp_to_extent(double value, double bound) {
    if (std::isnan(value)) return value;
    return std::fmin(std::fmax(0.0, value), bound);
}

// Columns [c0, c1) and rows [r0, r1) of a sample grid, row 0 at the top.
struct PixelRect {
    std::uint64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The corners of `area` mapped by `inverse` into the picture's unit square: [u0, u1] × [v0, v1],
// v growing upwards.
struct UnitRect {
    double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
};

inline UnitRect unit_rect(const Matrix& inverse, const PdfRect& area) {
    UnitRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& [x, y] : {std::pair{area.x0, area.y0}, std::pair{area.x1, area.y0}, std::pair{area.x0, area.y1},
                               std::pair{area.x1, area.y1}}) {
        const double u = inverse.a * x + inverse.c * y + inverse.e;
        const double v = inverse.b * x + inverse.d * y + inverse.f;
        r.u0 = std::fmin(r.u0, u), r.u1 = std::fmax(r.u1, u);
        r.v0 = std::fmin(r.v0, v), r.v1 = std::fmax(r.v1, v);
    }
    return r;
}

inline std::uint64_t pixel_index(double value, double bound) {
    const double clamped = clamp_to_extent(value, bound);
    return std::isnan(clamped) ? 0 : static_cast<std::uint64_t>(clamped);
}

// The whole pixels of a width × height grid that the unit rectangle touches.
inline PixelRect pixel_rect(const UnitRect& r, std::uint64_t width, std::uint64_t height) {
    const double w = static_cast<double>(width), h = static_cast<double>(height);
    return PixelRect{pixel_index(std::floor(r.u0 * w), w), pixel_index(std::ceil(r.u1 * w), w),
                     pixel_index(std::floor((1.0 - r.v1) * h), h), pixel_index(std::ceil((1.0 - r.v0) * h), h)};
}

}  // namespace velkora::pdf::detail
