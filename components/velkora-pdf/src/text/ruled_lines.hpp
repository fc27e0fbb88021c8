#pragma once
// The path side of the content interpreter, reduced to what readers of the text need: the ruled
// lines a page draws (table borders, underlines, rules between blocks). A path is built point by
// point in page space (each point mapped by the CTM in force when it is given); painting it
// records its thin filled rectangles and its axis-aligned stroked segments, and every painting
// or `n` starts a new path. Curves are followed only to keep the current point.
//
// Bounded: a path keeps at most kMaxPathPoints points (later ones only move the current point
// and spoil the path for recording), and a page records at most kMaxPageRuledLines lines.

#include <vector>

#include "velkora-pdf/content_interpreter.hpp"

namespace velkora::pdf::detail {

class RuledLinePath {
public:
    void move_to(Point p);
    void line_to(Point p);
    void curve_to(Point end);
    void close();
    // The rectangle operator: x, y, width, height in the space the matrix maps to the page.
    void rectangle(const Matrix& ctm, double x, double y, double width, double height);

    // Painting: records what the path draws as ruled lines into `rules`, then empties the path.
    void fill(std::vector<Box>& rules);
    // `line_width` is in page units (the width operand scaled by the CTM).
    void stroke(double line_width, std::vector<Box>& rules);
    void clear();
    // No point given since the last painting or `n` (nor since the start).
    bool empty() const { return subpaths_.empty() && points_ == 0 && !spoiled_; }

private:
    struct Subpath {
        std::vector<Point> points;
        std::vector<bool> straight;  // per segment points[i] → points[i + 1]
        bool closed = false;
    };

    Subpath& current();

    std::vector<Subpath> subpaths_;
    std::size_t points_ = 0;
    bool spoiled_ = false;
};

// The CTM's scale of lengths: the square root of the absolute determinant.
double matrix_length_scale(const Matrix& m);

Point transform_point(const Matrix& m, double x, double y);

}  // namespace velkora::pdf::detail
