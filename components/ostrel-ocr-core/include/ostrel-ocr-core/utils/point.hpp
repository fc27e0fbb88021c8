#pragma once
// Points and polygons of the OCR component: f32 (x, y) in pixels, x to the right, y downward.

#include <vector>

namespace ostrel::ocr {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

// A list of points in order, implicitly closed.
using Polygon = std::vector<Point>;

}  // namespace ostrel::ocr
