#pragma once
// Points and polygons of the OCR component: f32 (x, y) in pixels, x to the right, y downward.

#include <cmath>
#include <vector>

namespace ostrel::ocr {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

// A list of points in order, implicitly closed.
using Polygon = std::vector<Point>;

// The smallest and largest coordinates of a polygon, NaN passed over; infinite bounds (minimum
// +inf, maximum -inf) for a polygon without points.
struct PointExtent {
    float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
};

inline PointExtent extent_of(const Polygon& polygon) {
    PointExtent e;
    for (const Point& p : polygon) {
        e.min_x = std::fmin(e.min_x, p.x);
        e.min_y = std::fmin(e.min_y, p.y);
        e.max_x = std::fmax(e.max_x, p.x);
        e.max_y = std::fmax(e.max_y, p.y);
    }
    return e;
}

}  // namespace ostrel::ocr
