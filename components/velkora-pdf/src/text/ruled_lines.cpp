/*
 * Gathers the points of a path into subpaths and, on painting, appends a box to the caller's list
 * for each ruled line found. Filling looks for thin four-cornered subpaths with level or upright
 * sides, while stroking takes straight axis-aligned segments one by one and widens them by half
 * the line width. Both end by clearing the path, so a path is painted once. Passing the point
 * limit spoils the whole path: it then records nothing until it is cleared.
 */
#include "text/ruled_lines.hpp"

#include <algorithm>
#include <cmath>

#include "velkora-pdf/limits.hpp"

namespace velkora::pdf::detail {

namespace {

// A filled rectangle is a ruled line when its thinner side is at most this, in points; wider
// ones are backgrounds and boxes.
constexpr double kMaxRuleThickness = 3.0;
// Shorter marks (dots, bullets, strokes of a glyph drawn as a path) are not lines.
constexpr double kMinRuleLength = 2.0;
// Coordinates closer than this count as equal when a segment is tested for being axis-aligned.
constexpr double kAxisTolerance = 0.01;

void record(std::vector<Box>& rules, const Box& box) {
    // The cap is on the list itself, so it holds across all paths recorded into the same one;
    // further lines are dropped without an error.
    if (rules.size() >= kMaxPageRuledLines) return;
    const double length = std::max(box.x1 - box.x0, box.y1 - box.y0);
    // Written as a negation so that a NaN length is refused too.
    if (!(length >= kMinRuleLength) || !std::isfinite(length)) return;
    rules.push_back(box);
}

Box box_of(Point a, Point b) {
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool same(double a, double b) { return std::abs(a - b) <= kAxisTolerance; }

}  // namespace

Point transform_point(const Matrix& m, double x, double y) {
    return Point{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// A scale of 2 across and 8 up gives 4; the absolute value keeps mirrored matrices valid.
double matrix_length_scale(const Matrix& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

RuledLinePath::Subpath& RuledLinePath::current() {
    if (subpaths_.empty()) subpaths_.emplace_back();
    return subpaths_.back();
}

void RuledLinePath::move_to(Point p) {
    // An empty last subpath, such as the one a rectangle leaves, is reused.
    if (subpaths_.empty() || !subpaths_.back().points.empty()) subpaths_.emplace_back();
    if (++points_ > kMaxPathPoints) {
        spoiled_ = true;
        return;
    }
    subpaths_.back().points.push_back(p);
}

void RuledLinePath::line_to(Point p) {
    Subpath& path = current();
    // With no point to start from, `p` becomes the subpath's first point and no segment is made.
    if (path.points.empty() || ++points_ > kMaxPathPoints) {
        spoiled_ = spoiled_ || !path.points.empty();
        if (path.points.empty()) path.points.push_back(p);
        return;
    }
    path.points.push_back(p);
    // Flags stay one fewer than points: three points have two.
    path.straight.push_back(true);
}

void RuledLinePath::curve_to(Point end) {
    line_to(end);
    Subpath& path = current();
    // There is no flag to change when the curve's end became the first point.
    if (!path.straight.empty()) path.straight.back() = false;
}

void RuledLinePath::close() {
    if (!subpaths_.empty()) subpaths_.back().closed = true;
}

void RuledLinePath::rectangle(const Matrix& ctm, double x, double y, double width, double height) {
    move_to(transform_point(ctm, x, y));
    line_to(transform_point(ctm, x + width, y));
    line_to(transform_point(ctm, x + width, y + height));
    line_to(transform_point(ctm, x, y + height));
    close();
    // The rectangle operator ends with the current point back at its corner, in a new subpath.
    subpaths_.emplace_back();
}

void RuledLinePath::fill(std::vector<Box>& rules) {
    if (!spoiled_) {
        for (const Subpath& path : subpaths_) {
            std::vector<Point> corners = path.points;
            // A path drawn back to its start repeats its first corner, which is dropped to leave
            // four.
            if (corners.size() == 5 && same(corners[0].x, corners[4].x) && same(corners[0].y, corners[4].y))
                corners.pop_back();
            if (corners.size() != 4) continue;
            if (std::find(path.straight.begin(), path.straight.end(), false) != path.straight.end()) continue;
            // Axis-aligned: each side keeps x or y, alternately.
            const bool first_horizontal = same(corners[0].y, corners[1].y);
            bool rectangle = true;
            for (std::size_t i = 0; i < 4; ++i) {
                const Point a = corners[i], b = corners[(i + 1) % 4];
                // When the first side is horizontal, sides 0 and 2 must keep y and sides 1 and 3
                // must keep x; otherwise the reverse. The fourth side is tested even on an
                // unclosed subpath.
                const bool horizontal = (i % 2 == 0) == first_horizontal;
                rectangle = rectangle && (horizontal ? same(a.y, b.y) : same(a.x, b.x));
            }
            if (!rectangle) continue;
            const Box box = box_of(corners[0], corners[2]);
            // A 200 by 0.5 box is recorded, a 200 by 20 one is not.
            if (std::min(box.x1 - box.x0, box.y1 - box.y0) <= kMaxRuleThickness) record(rules, box);
        }
    }
    clear();
}

void RuledLinePath::stroke(double line_width, std::vector<Box>& rules) {
    // A width of zero or less still records a line, as a box without thickness.
    const double half = std::max(line_width, 0.0) / 2.0;
    if (!spoiled_) {
        for (const Subpath& path : subpaths_) {
            const std::size_t n = path.points.size();
            // Four points give four segments when closed and three when open. Two closed points
            // give one, since the way back would repeat it, and no points give none.
            const std::size_t segments = path.closed && n > 2 ? n : n - (n > 0);
            for (std::size_t i = 0; i < segments; ++i) {
                // The closing segment has no flag, hence the bounds test, and counts as straight.
                if (i < path.straight.size() && !path.straight[i]) continue;
                const Point a = path.points[i], b = path.points[(i + 1) % n];
                if (same(a.y, b.y)) {
                    const Box line = box_of(a, b);
                    // Only the thickness grows, not the ends: (10, 50) to (110, 50) at width 1
                    // becomes 10, 49.5, 110, 50.5.
                    record(rules, Box{line.x0, line.y0 - half, line.x1, line.y1 + half});
                } else if (same(a.x, b.x)) {
                    const Box line = box_of(a, b);
                    record(rules, Box{line.x0 - half, line.y0, line.x1 + half, line.y1});
                }
            }
        }
    }
    clear();
}

void RuledLinePath::clear() {
    subpaths_.clear();
    points_ = 0;
    spoiled_ = false;
}

}  // namespace velkora::pdf::detail
