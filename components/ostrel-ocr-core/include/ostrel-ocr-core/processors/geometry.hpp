#pragma once
// Polygon geometry shared by detection and the pipeline: the minimum-area enclosing rectangle,
// points through a quarter turn of their picture, and the scan-line sum of a map over one row
// of a polygon.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ostrel-ocr-core/utils/ndarray.hpp"
#include "ostrel-ocr-core/utils/point.hpp"

namespace ostrel::ocr {

struct MinAreaRect {
    float center_x = 0.0f;
    float center_y = 0.0f;
    float width = 0.0f;   // along `angle`
    float height = 0.0f;  // across it
    float angle = 0.0f;   // degrees, of the width side, from +x toward +y
    friend bool operator==(const MinAreaRect&, const MinAreaRect&) = default;
};

// Rotating calipers over the convex hull; the all-zero rectangle for two points or fewer.
MinAreaRect min_area_rect(const Polygon& points);

// The points of a width × height picture in the picture turned by 90, 180 or 270 degrees
// (truncated); any other angle leaves them.
Polygon rotate_polygon_points(const Polygon& points, float angle, std::uint32_t width, std::uint32_t height);

// The pixels of `map` (2-dimensional, rows × columns) on the scan line at height y inside the
// polygon, limited to columns [x0, x1): their count and the sum of their values, in column order.
// `crossings` is scratch space, cleared and reused.
std::pair<std::size_t, float> polygon_row_score_sum(std::vector<float>& crossings, float y, const Polygon& polygon,
                                                    std::size_t x0, std::size_t x1, const ArrayView& map);

// What each row task of a polygon's score reads.
struct PolygonRowContext {
    const Polygon& polygon;
    std::size_t x0;
    std::size_t x1;
    const ArrayView& map;
};

// Row r of the context at height r + 0.5, with scratch space of its own.
std::pair<std::size_t, float> score_polygon_row(const PolygonRowContext& context, std::size_t row);

}  // namespace ostrel::ocr
