/*
 * Turns text-detection probability maps into scored polygons in source-picture coordinates. For
 * each picture the map is thresholded, optionally dilated and traced; every examined contour then
 * becomes a quadrilateral or a free polygon, depending on the box type. A candidate has to pass
 * size and score tests, is enlarged by the unclip ratio, and only then is scaled to the source.
 * Geometry up to that last step is therefore in map pixels, including the minimum size. Shape
 * checks on the tensor run first, because the later steps index it without testing.
 */
#include "ostrel-ocr-core/processors/db_postprocess.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <polyclipping/clipper.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ostrel-ocr-core/processors/contours.hpp"
#include "ostrel-ocr-core/processors/geometry.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"

#include "processors/db_bitmap.hpp"

namespace ostrel::ocr {
namespace {

constexpr double f64_epsilon = 2.220446049250313e-16;
constexpr float f32_epsilon = 1.1920929e-7f;
constexpr float pi_f32 = 3.1415927f;
// Offsetting works on integers: coordinates are kept to two decimal places.
constexpr double clipper_scale = 100.0;

int sign_of(float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); }

// Drops every point whose incoming and outgoing steps have the same signs in x and in y,
// neighbours taken cyclically; all points when fewer than three would remain.
Polygon without_straight_runs(const Polygon& points) {
    // Traced contours move one pixel at a time in eight directions, so for them equal signs mean
    // exactly the same direction and only true corners remain.
    const std::size_t n = points.size();
    if (n < 3) return points;
    Polygon kept;
    for (std::size_t i = 0; i < n; ++i) {
        const Point previous = points[(i + n - 1) % n], here = points[i], next = points[(i + 1) % n];
        const bool straight = sign_of(here.x - previous.x) == sign_of(next.x - here.x) &&
                              sign_of(here.y - previous.y) == sign_of(next.y - here.y);
        if (!straight) kept.push_back(here);
    }
    // A one-pixel-wide straight line, traced out and back, keeps just its two ends; the full list
    // is returned then.
    return kept.size() < 3 ? points : kept;
}

struct Bounds {
    std::size_t x0, x1, y0, y1;  // inclusive
};

// The bounding rectangle of the points, floored and ceiled, inside the map.
Bounds clamped_bounds(const Polygon& points, std::size_t columns, std::size_t rows) {
    const PointExtent e = extent_of(points);
    // The fmax turns negative and NaN values into 0, and the upper limit is the last valid index.
    // In a map of 100 columns, 120.4 is ceiled to 121 and becomes 99.
    auto clamp = [](float v, std::size_t size) {
        return std::min(saturating_cast<std::size_t>(std::fmax(v, 0.0f)), size == 0 ? 0 : size - 1);
    };
    return {clamp(std::floor(e.min_x), columns), clamp(std::ceil(e.max_x), columns), clamp(std::floor(e.min_y), rows),
            clamp(std::ceil(e.max_y), rows)};
}

float region_score(const ArrayView& map, const Polygon& polygon) {
    const Bounds b = clamped_bounds(polygon, map.shape()[1], map.shape()[0]);
    // The bounds include their last row and column while the scoring takes half-open ranges, hence
    // the added ones.
    return polygon_mean_score(map, polygon, b.y0, b.y1 + 1, b.x0, b.x1 + 1);
}

// The factors x and y lead from map pixels to the canvas; dest_w and dest_h only bound the scaled
// points.
struct Scale {
    float x, y;
    std::uint32_t dest_w, dest_h;
};

Point scaled(Point p, const Scale& s) {
    // Rounding comes before clamping, and the upper limit is the size itself, so a coordinate may
    // equal the width or height.
    const float x = std::round(p.x * s.x), y = std::round(p.y * s.y);
    return {std::fmin(std::fmax(x, 0.0f), static_cast<float>(s.dest_w)),
            std::fmin(std::fmax(y, 0.0f), static_cast<float>(s.dest_h))};
}

// A small picture that the detector resize padded fills only part of the map: the map's pixels
// scale back to the padded canvas (map size over the resize ratios), and the points are then
// bounded by the source. Other pictures scale to the source size itself.
Scale map_scale(const ResizeRecord& shape, std::uint32_t columns, std::uint32_t rows, std::uint32_t dest_w,
                std::uint32_t dest_h) {
    const float ratio_h = shape[2], ratio_w = shape[3];
    float canvas_w = static_cast<float>(dest_w), canvas_h = static_cast<float>(dest_h);
    // Ratios that are zero, negative, infinite or NaN are ignored, and the source size is used as
    // the canvas.
    if (ratio_w > 0.0f && ratio_h > 0.0f && std::isfinite(ratio_w) && std::isfinite(ratio_h)) {
        const float padded_w = std::round(static_cast<float>(columns) / ratio_w);
        const float padded_h = std::round(static_cast<float>(rows) / ratio_h);
        // Suppose a map of 64 columns, a width ratio of 2 and a source 20 wide. The padded width
        // is 32, so the factor is 0.5 and map column 40 returns to 20. Using the source width
        // would give 0.3125 and shift the point to 13.
        if (padded_w > canvas_w || padded_h > canvas_h) {
            canvas_w = std::fmax(padded_w, canvas_w);
            canvas_h = std::fmax(padded_h, canvas_h);
        }
    }
    return {canvas_w / static_cast<float>(columns), canvas_h / static_cast<float>(rows), dest_w, dest_h};
}

struct Candidate {
    Polygon polygon;
    float score;
};

// The enlarged rectangle of a kept box, or nothing.
std::optional<std::array<Point, 4>> enlarged_box(const Polygon& box, const DBPostProcess& settings,
                                                 float unclip_ratio) {
    const Polygon enlarged = unclip_polygon(box, unclip_ratio);
    if (enlarged.empty()) return std::nullopt;
    auto second = mini_box_from_points(enlarged);
    // The enlarged box must clear a limit 2 pixels higher than the one applied before enlarging.
    if (!second || second->second < settings.min_size + 2.0f) return std::nullopt;
    return second->first;
}

std::optional<Candidate> quad_candidate(const std::vector<ContourPoint>& traced, const ArrayView& map,
                                        const DBPostProcess& settings, const DbThresholds& t, const Scale& scale) {
    Polygon points;
    points.reserve(traced.size());
    for (const ContourPoint& p : traced) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    auto first = mini_box_from_points(without_straight_runs(points));
    // The size test precedes scoring, so tiny contours are dropped without reading the map.
    if (!first || first->second < settings.min_size) return std::nullopt;
    const Polygon box(first->first.begin(), first->first.end());
    float score = 0.0f;
    // Fast mode averages the map over the fitted rectangle; the other mode uses the full traced
    // outline, which follows the shape more closely.
    if (settings.score_mode == ScoreMode::Fast) score = region_score(map, box);
    else if (map.size() != 0) score = region_score(map, points);
    // The negated comparison also rejects a NaN score, which a plain less-than test would let
    // through.
    if (!(score >= t.box_threshold)) return std::nullopt;
    auto corners = enlarged_box(box, settings, t.unclip_ratio);
    if (!corners) return std::nullopt;
    Polygon out;
    for (const Point& p : *corners) out.push_back(scaled(p, scale));
    return Candidate{std::move(out), score};
}

std::optional<Candidate> poly_candidate(const std::vector<ContourPoint>& traced, const ArrayView& map,
                                        const DBPostProcess& settings, const DbThresholds& t, const Scale& scale) {
    const std::size_t n = traced.size();
    if (n < 4) return std::nullopt;
    Polygon points;
    points.reserve(n);
    for (const ContourPoint& p : traced) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    float perimeter = 0.0f;
    // The modulo adds the closing edge from the last point to the first.
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i], b = points[(i + 1) % n];
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // The tolerance grows with the outline: a perimeter of 500 map pixels allows a deviation of 1
    // pixel.
    const Polygon simplified = simplify_polygon(points, 0.002f * perimeter);
    if (simplified.size() < 4) return std::nullopt;
    // Polygons are scored on the simplified outline whatever the score mode says.
    const float score = region_score(map, simplified);
    if (!(score >= t.box_threshold)) return std::nullopt;
    const Polygon enlarged = unclip_polygon(simplified, t.unclip_ratio);
    if (enlarged.empty()) return std::nullopt;
    // This rectangle serves only as a size test; the enlarged outline itself is what gets
    // returned.
    auto box = mini_box_from_points(enlarged);
    if (!box || box->second < settings.min_size + 2.0f) return std::nullopt;
    Polygon out;
    for (const Point& p : enlarged) out.push_back(scaled(p, scale));
    return Candidate{std::move(out), score};
}

// A view into the tensor's own memory, with no copy. Leaving out any channel offset selects
// channel 0, so the tensor must have four dimensions and at least one channel.
ArrayView channel_zero(const ArrayView& tensor, std::size_t entry) {
    const float* data = tensor.data() + static_cast<std::ptrdiff_t>(entry) * tensor.strides()[0];
    return ArrayView(data, {tensor.shape()[2], tensor.shape()[3]}, {tensor.strides()[2], tensor.strides()[3]});
}

// The rank is tested first because the later tests read fixed dimensions. Spare batch entries are
// accepted, and with no pictures the channel and width do not matter.
std::optional<OcrError> malformed(const ArrayView& tensor, std::size_t pictures) {
    if (tensor.ndim() != 4)
        return OcrError::invalid_input(
            fmt::format("DB: expected a 4D probability map, got shape {}", format_shape(tensor.shape())));
    if (tensor.shape()[0] < pictures)
        return OcrError::invalid_input(
            fmt::format("DB: probability map has {} batch entries for {} pictures", tensor.shape()[0], pictures));
    if (pictures > 0 && tensor.shape()[1] == 0) return OcrError::invalid_input("DB: probability map has no channel");
    if (pictures > 0 && tensor.shape()[3] == 0) return OcrError::invalid_input("DB: probability map has zero width");
    return std::nullopt;
}

}  // namespace

// Fits the smallest rotated rectangle and returns its corners as top left, top right, bottom
// right, bottom left, together with its shorter side. Fewer than three points or a side that is
// not positive and finite gives nothing.
std::optional<std::pair<std::array<Point, 4>, float>> mini_box_from_points(const Polygon& points) {
    if (points.size() < 3) return std::nullopt;
    const MinAreaRect r = min_area_rect(points);
    const float short_side = std::isnan(r.width) ? r.height
                                                 : (std::isnan(r.height) ? r.width : std::min(r.width, r.height));
    if (!(std::isfinite(short_side) && short_side > 0.0f)) return std::nullopt;
    // The rectangle's angle is in degrees, while the cosine and sine need radians.
    const float a = r.angle * pi_f32 / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float hw = r.width / 2.0f, hh = r.height / 2.0f;
    const std::array<Point, 4> offsets{{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}};
    std::array<Point, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [u, v] = offsets[i];
        corners[i] = {r.center_x + u * c - v * s, r.center_y + u * s + v * c};
    }
    // Sorting by x splits the corners into a left and a right pair, and y, which grows downward,
    // orders each pair. For a 4x2 box centred at (2, 1) the sorted list is (0,0), (0,2), (4,0),
    // (4,2), so the top left is (0,0) and the bottom right (4,2).
    std::stable_sort(corners.begin(), corners.end(), [](Point p, Point q) { return p.x < q.x; });
    const bool first_is_top = corners[1].y > corners[0].y;
    const Point top_left = first_is_top ? corners[0] : corners[1];
    const Point bottom_left = first_is_top ? corners[1] : corners[0];
    const bool third_is_top = corners[3].y > corners[2].y;
    const Point top_right = third_is_top ? corners[2] : corners[3];
    const Point bottom_right = third_is_top ? corners[3] : corners[2];
    return std::pair{std::array<Point, 4>{top_left, top_right, bottom_right, bottom_left}, short_side};
}

// Pushes the outline outward by area times ratio over perimeter. An empty result means the outline
// could not be enlarged and callers drop the candidate; inputs of one or two points come back
// unchanged.
Polygon unclip_polygon(const Polygon& points, float unclip_ratio) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    double twice_area = 0.0, perimeter = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x0 = points[i].x, y0 = points[i].y;
        const double x1 = points[(i + 1) % n].x, y1 = points[(i + 1) % n].y;
        twice_area += x0 * y1 - y0 * x1;
        perimeter += std::hypot(x1 - x0, y1 - y0);
    }
    // The cross-product sum is signed by winding direction; the absolute value makes both
    // directions give the same area.
    const double area = std::fabs(twice_area) * 0.5;
    if (!(area > f64_epsilon) || !(perimeter > f64_epsilon)) return {};
    // A 100x20 box has area 2000 and perimeter 240, so a ratio of 1.5 moves each edge out by 12.5.
    const double distance = area * static_cast<double>(unclip_ratio) / perimeter;
    // A NaN ratio passes the configuration check; it must never reach the offsetting.
    if (!std::isfinite(distance) || std::fabs(distance) <= f64_epsilon) return {};

    ClipperLib::Path path;
    path.reserve(n);
    for (const Point& p : points)
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(static_cast<double>(p.x) * clipper_scale)),
                          static_cast<ClipperLib::cInt>(std::llround(static_cast<double>(p.y) * clipper_scale)));
    // The miter limit has no effect with round joins, and an arc tolerance of zero makes Clipper
    // use its own default.
    ClipperLib::ClipperOffset offset(2.0, 0.0);
    offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    // The distance needs the same factor as the coordinates: 12.5 pixels become 1250 units.
    offset.Execute(solution, distance * clipper_scale);
    // Only a single resulting path can stand for one text region, so none or several count as
    // failure.
    if (solution.size() != 1) return {};

    Polygon enlarged;
    enlarged.reserve(solution[0].size());
    for (const ClipperLib::IntPoint& p : solution[0])
        enlarged.push_back({static_cast<float>(static_cast<double>(p.X) / clipper_scale),
                            static_cast<float>(static_cast<double>(p.Y) / clipper_scale)});
    // The ring is closed implicitly by its users, so a last point equal to the first would only
    // add an edge of zero length.
    if (enlarged.size() >= 2 && std::fabs(enlarged.back().x - enlarged.front().x) < f32_epsilon &&
        std::fabs(enlarged.back().y - enlarged.front().y) < f32_epsilon)
        enlarged.pop_back();
    if (enlarged.size() < 3) return {};
    return enlarged;
}

// Splits the chain at its farthest point from the chord until everything lies within epsilon. The
// first and last points are always kept, and the survivors stay in their original order.
Polygon simplify_polygon(const Polygon& points, float epsilon) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    std::vector<bool> kept(n, false);
    kept[0] = kept[n - 1] = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    std::size_t visits = 0;
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        // Bounds the work on very ragged outlines: past 10000 ranges the splitting ends, and the
        // current range keeps all its points.
        if (++visits > 10000) {
            for (std::size_t i = s; i <= e; ++i) kept[i] = true;
            break;
        }
        // Neighbouring indices have no point between them, and the code below needs s + 1 to lie
        // before e.
        if (e - s < 2) continue;
        const Point ps = points[s], pe = points[e];
        const float dx = pe.x - ps.x, dy = pe.y - ps.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Perpendicular distance to the line through both ends, from the cross product divided by
        // the chord length. Coinciding ends have no such line, and the zero avoids a division by
        // zero.
        auto distance = [&](const Point& q) {
            return length == 0.0f ? 0.0f : std::fabs(dy * q.x - dx * q.y + (pe.x * ps.y - ps.x * pe.y)) / length;
        };
        std::size_t k = s + 1;
        float farthest = distance(points[k]);
        for (std::size_t i = s + 2; i < e; ++i) {
            const float d = distance(points[i]);
            if (d > farthest) {
                farthest = d;
                k = i;
            }
        }
        // With ends (0,0) and (10,0), the point (5,3) lies 3 away, so it is kept for an epsilon of
        // 1 and dropped for an epsilon of 3.
        if (farthest > epsilon) {
            kept[k] = true;
            if (k - s >= 2) stack.emplace_back(s, k);
            if (e - k >= 2) stack.emplace_back(k, e);
        }
    }
    Polygon simplified;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) simplified.push_back(points[i]);
    return simplified;
}

// Averages the map inside the polygon over rows y0 to y1 and columns x0 to x1, both end values
// excluded.
float polygon_mean_score(const ArrayView& map, const Polygon& polygon, std::size_t y0, std::size_t y1, std::size_t x0,
                         std::size_t x1) {
    if (y1 <= y0) return 0.0f;
    const std::size_t rows = y1 - y0;
    std::vector<std::pair<std::size_t, float>> sums(rows);
    const PolygonRowContext context{polygon, x0, x1, map};
    // Windows of 8000 pixels or more, such as 100x80, are shared among threads; smaller ones stay
    // on the calling thread.
    if (x1 > x0 && (x1 - x0) * rows > 7999) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) sums[i] = score_polygon_row(context, y0 + i);
        });
    } else {
        // One crossings buffer serves all rows here, which saves an allocation per row. Rows are
        // sampled at their centre, so row 3 uses y = 3.5.
        std::vector<float> crossings;
        crossings.reserve(polygon.size());
        for (std::size_t i = 0; i < rows; ++i)
            sums[i] = polygon_row_score_sum(crossings, static_cast<float>(y0 + i) + 0.5f, polygon, x0, x1, map);
    }
    std::size_t count = 0;
    float total = 0.0f;
    // Adding the stored row sums in index order keeps the floating-point total independent of how
    // threads divided the rows.
    for (const auto& [c, s] : sums) {
        count += c;
        total += s;
    }
    // A polygon that covers no sampled pixel scores 0 instead of dividing by zero.
    return count == 0 ? 0.0f : total / static_cast<float>(count);
}

std::expected<DbBoxes, OcrError> db_postprocess_boxes(const DBPostProcess& settings, const ArrayView& probabilities,
                                                      std::span<const ResizeRecord> shapes,
                                                      std::optional<DbThresholds> thresholds) {
    if (auto error = malformed(probabilities, shapes.size())) return std::unexpected(std::move(*error));
    // An override replaces all three thresholds together; it is not merged with the settings field
    // by field.
    const DbThresholds t = thresholds.value_or(
        DbThresholds{settings.score_threshold, settings.box_threshold, settings.unclip_ratio});
    DbBoxes boxes;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const ArrayView map = channel_zero(probabilities, k);
        const auto rows = static_cast<std::uint32_t>(map.shape()[0]);
        const auto columns = static_cast<std::uint32_t>(map.shape()[1]);
        // The resize record holds the source height at index 0 and the width at index 1.
        const std::uint32_t dest_w = saturating_cast<std::uint32_t>(shapes[k][1]);
        const std::uint32_t dest_h = saturating_cast<std::uint32_t>(shapes[k][0]);
        emit_diagnostic(DiagnosticLevel::Debug, fmt::format("DBPostProcess: pred {}x{}, src {}x{} (dest dimensions)",
                                                            rows, columns, dest_h, dest_w));
        std::vector<std::uint8_t> bitmap = binarize_map(map, t.score_threshold);
        if (settings.use_dilation) bitmap = dilate_bitmap(bitmap, columns, rows);
        const Scale s = map_scale(shapes[k], columns, rows, dest_w, dest_h);
        const std::vector<Contour> contours = trace_contours(bitmap, columns, rows);
        std::vector<Polygon> polygons;
        std::vector<float> scores;
        // The limit counts contours examined, not boxes kept, and takes them in scan order from
        // the top. Hole borders use it up as well, since the border kind is not consulted.
        const std::size_t examined = std::min(contours.size(), settings.max_candidates);
        for (std::size_t c = 0; c < examined; ++c) {
            const auto& traced = contours[c].points;
            auto candidate = settings.box_type == BoxType::Quad ? quad_candidate(traced, map, settings, t, s)
                                                                : poly_candidate(traced, map, settings, t, s);
            // Polygon and score are added as a pair or not at all, so equal indices in both lists
            // belong together.
            if (!candidate) continue;
            polygons.push_back(std::move(candidate->polygon));
            scores.push_back(candidate->score);
        }
        // Pictures without any box still add an empty list, which keeps entry k matched to picture
        // k.
        boxes.polygons.push_back(std::move(polygons));
        boxes.scores.push_back(std::move(scores));
    }
    return boxes;
}

}  // namespace ostrel::ocr
