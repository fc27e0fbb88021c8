#pragma once
// Minimum and maximum that pass over a NaN while the other value is a number (as fmin and fmax
// do), written out so that they inline in the per-glyph loops.

#include "velkora-pdf/content_interpreter.hpp"

namespace velkora::pdf::detail {

inline double min_number(double a, double b) { return (b < a || a != a) ? b : a; }
inline double max_number(double a, double b) { return (b > a || a != a) ? b : a; }

// Grows the box to hold the point; a NaN coordinate is passed over.
inline void include_point(Box& box, double x, double y) {
    box.x0 = min_number(box.x0, x);
    box.y0 = min_number(box.y0, y);
    box.x1 = max_number(box.x1, x);
    box.y1 = max_number(box.y1, y);
}

// Grows the box to hold another box.
inline void include_box(Box& box, const Box& other) {
    box.x0 = min_number(box.x0, other.x0);
    box.y0 = min_number(box.y0, other.y0);
    box.x1 = max_number(box.x1, other.x1);
    box.y1 = max_number(box.y1, other.y1);
}

}  // namespace velkora::pdf::detail
