/*
 * Does the polygon arithmetic around text regions: the smallest enclosing rectangle, quarter turns
 * of points, and the sum of a map's values under one row of a polygon. min_area_rect builds a
 * convex hull, then measures the hull along each of its edges and keeps the tightest fit. The row
 * scoring finds where a horizontal line crosses the polygon, sorts the crossings and adds up the
 * cells between each pair.
 */
#include "ostrel-ocr-core/processors/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {
namespace {

constexpr float f32_epsilon = 1.1920929e-7f;
constexpr float f32_max = 3.4028235e38f;
constexpr float pi_f32 = 3.1415927f;

// Positive when v lies counter-clockwise of u with y pointing up: (1, 0) and (0, 1) give 1. Zero
// means parallel.
float cross(Point u, Point v) { return u.x * v.y - u.y * v.x; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// The pivot (lowest, then leftmost) first, the others by angle around it and then by distance.
std::vector<Point> convex_hull(Polygon points) {
    // Needs at least one point; min_area_rect passes three or more. "Lowest" is the smallest y, so
    // for finite points the angles around the pivot stay within 0 to pi and the sort never wraps
    // round.
    std::size_t pivot = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].y < points[pivot].y || (points[i].y == points[pivot].y && points[i].x < points[pivot].x))
            pivot = i;
    std::swap(points[0], points[pivot]);
    const Point p0 = points[0];
    struct Keyed {
        float angle;
        float distance;
        Point point;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point d = minus(points[i], p0);
        // The squared distance orders points just as the distance would, without a root.
        keyed.push_back({std::atan2(d.y, d.x), d.x * d.x + d.y * d.y, points[i]});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const auto by_angle = total_order(a.angle, b.angle);
        if (by_angle != 0) return by_angle < 0;
        return total_order(a.distance, b.distance) < 0;
    });
    std::vector<Point> hull;
    hull.reserve(points.size());
    auto push = [&hull](Point p) {
        // Drops the last point unless the turn is strictly to the left, so duplicates and points
        // inside a straight edge go too: with (0,0), (1,0), (2,0) the cross product is 0 and (1,0)
        // is removed.
        while (hull.size() >= 2 &&
               cross(minus(hull.back(), hull[hull.size() - 2]), minus(p, hull[hull.size() - 2])) <= 0)
            hull.pop_back();
        hull.push_back(p);
    };
    push(p0);
    for (const Keyed& k : keyed) push(k.point);
    return hull;
}

MinAreaRect bounding_box_rect(const Polygon& points) {
    const PointExtent e = extent_of(points);
    if (!std::isfinite(e.min_x)) return {};
    // Centre, size and angle: corners (0,0) and (4,2) give 2, 1, 4, 2 and 0 degrees.
    return {(e.min_x + e.max_x) / 2.0f, (e.min_y + e.max_y) / 2.0f, e.max_x - e.min_x, e.max_y - e.min_y, 0.0f};
}

void sort_crossings(std::vector<float>& crossings) {
    if (crossings.size() > 20) {
        std::sort(crossings.begin(), crossings.end());
        return;
    }
    for (std::size_t i = 1; i < crossings.size(); ++i)
        for (std::size_t j = i; j > 0 && crossings[j] < crossings[j - 1]; --j)
            std::swap(crossings[j], crossings[j - 1]);
}

}  // namespace

MinAreaRect min_area_rect(const Polygon& points) {
    if (points.size() <= 2) return {};
    const std::vector<Point> hull = convex_hull(points);
    // Points on one line leave fewer than three hull points, so there is no area to minimise and
    // the upright box is used.
    if (hull.size() < 3) return bounding_box_rect(points);
    MinAreaRect best_rect;
    float best_area = f32_max;
    // A smallest enclosing rectangle has a side along some hull edge, so trying every edge
    // direction is enough.
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point start = hull[i];
        const Point e = minus(hull[(i + 1) % hull.size()], start);
        const float length2 = e.x * e.x + e.y * e.y;
        // A near-zero edge has no usable direction, and dividing by its length would blow up.
        if (length2 < f32_epsilon) continue;
        const float inverse = 1.0f / std::sqrt(length2);
        const Point u{e.x * inverse, e.y * inverse};
        const Point n{-u.y, u.x};
        float a_min = f32_max, a_max = -f32_max, b_min = f32_max, b_max = -f32_max;
        for (const Point& q : hull) {
            const Point d = minus(q, start);
            const float a = d.x * u.x + d.y * u.y;
            // This is the projection of d on n, the edge direction turned by a quarter.
            const float b = d.y * u.x - d.x * u.y;
            a_min = std::min(a_min, a);
            a_max = std::max(a_max, a);
            b_min = std::min(b_min, b);
            b_max = std::max(b_max, b);
        }
        const float area = (a_max - a_min) * (b_max - b_min);
        // The strict comparison keeps the first of equal areas: an upright 4 × 2 rectangle whose
        // first edge runs along x stays at angle 0.
        if (area < best_area) {
            best_area = area;
            // The middle of both extents, carried back from edge axes to picture axes: extents 0
            // to 4 and 0 to 2 from start (0,0) along x give the centre (2,1).
            const float along = (a_max + a_min) / 2.0f;
            const float across = (b_max + b_min) / 2.0f;
            best_rect = {start.x + along * u.x + across * n.x, start.y + along * u.y + across * n.y, a_max - a_min,
                         b_max - b_min, std::atan2(u.y, u.x) * 180.0f / pi_f32};
        }
    }
    return best_rect;
}

Polygon rotate_polygon_points(const Polygon& points, float angle, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const std::int32_t turn = saturating_cast<std::int32_t>(angle);
    Polygon turned;
    turned.reserve(points.size());
    for (const Point& p : points) {
        // width and height belong to the frame the points are in now. With height 10, a turn of 90
        // takes (2,3) to (7,2); a turn of 270 given the swapped sizes takes it back. Other angles
        // leave the points unchanged.
        switch (turn) {
            case 90: turned.push_back({h - p.y, p.x}); break;
            case 180: turned.push_back({w - p.x, h - p.y}); break;
            case 270: turned.push_back({p.y, w - p.x}); break;
            default: turned.push_back(p); break;
        }
    }
    return turned;
}

// Returns how many cells were summed and their sum. crossings is scratch space, cleared on entry,
// and map must have rows and columns as its first two dimensions.
std::pair<std::size_t, float> polygon_row_score_sum(std::vector<float>& crossings, float y, const Polygon& polygon,
                                                    std::size_t x0, std::size_t x1, const ArrayView& map) {
    crossings.clear();
    const std::size_t n = polygon.size();
    for (std::size_t j = 1; j <= n; ++j) {
        const Point p1 = polygon[j - 1];
        const Point p2 = polygon[j % n];
        // Each edge includes its lower y and excludes its upper one, so a vertex joining edges 0
        // to 2 and 2 to 5 counts once at y = 2. Horizontal edges never count.
        const bool spans = (p1.y <= y && y < p2.y) || (p2.y <= y && y < p1.y);
        if (spans && std::fabs(p2.y - p1.y) > f32_epsilon)
            crossings.push_back((p2.x - p1.x) * (y - p1.y) / (p2.y - p1.y) + p1.x);
    }
    sort_crossings(crossings);
    const auto row = saturating_cast<std::size_t>(y);
    const std::size_t rows = map.shape()[0];
    const std::size_t columns = map.shape()[1];
    if (row >= rows) return {0, 0.0f};
    const float* values = map.data() + static_cast<std::ptrdiff_t>(row) * map.strides()[0];
    const std::ptrdiff_t column_stride = map.strides()[1];
    std::size_t count = 0;
    float sum = 0.0f;
    // Inside and outside alternate: crossings 1, 4, 6, 9 cover 1 to 4 and 6 to 9.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const auto start = saturating_cast<std::size_t>(std::fmax(crossings[k], static_cast<float>(x0)));
        auto end = saturating_cast<std::size_t>(std::fmin(crossings[k + 1], static_cast<float>(x1)));
        if (end > x1 || start < x0 || start >= end) continue;
        // Cut to the map's width before counting, so count and sum always speak of the same cells.
        end = std::min(end, columns);
        if (columns <= start) continue;
        for (std::size_t c = start; c < end; ++c) sum += values[static_cast<std::ptrdiff_t>(c) * column_stride];
        count += end - start;
    }
    return {count, sum};
}

std::pair<std::size_t, float> score_polygon_row(const PolygonRowContext& context, std::size_t row) {
    std::vector<float> crossings;
    crossings.reserve(context.polygon.size());
    // The added half puts the line through the middle of the row instead of along its border.
    return polygon_row_score_sum(crossings, static_cast<float>(row) + 0.5f, context.polygon, context.x0, context.x1,
                                 context.map);
}

}  // namespace ostrel::ocr
