#pragma once
// DB post-processing: a batch of text probability maps into text polygons with scores, in the
// pixels of the source pictures. Binarise, trace the borders, fit rectangles (or simplified
// polygons), reject small and weak candidates, enlarge the survivors, scale them back.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"
#include "ostrel-ocr-core/utils/point.hpp"

namespace ostrel::ocr {

// What a quadrilateral candidate is scored over: its rectangle, or its whole traced border.
enum class ScoreMode : std::uint8_t { Fast, Slow };
// A four-corner rectangle, or the enlarged simplified border.
enum class BoxType : std::uint8_t { Quad, Poly };

struct DbThresholds {
    float score_threshold;
    float box_threshold;
    float unclip_ratio;
};

struct DBPostProcess {
    std::size_t max_candidates = 1000;  // traced borders examined per picture, in tracer order
    float score_threshold = 0.3f;       // binarisation, when a call passes no thresholds
    float box_threshold = 0.6f;
    float unclip_ratio = 1.5f;
    float min_size = 3.0f;  // shorter rectangle side, in map pixels
    ScoreMode score_mode = ScoreMode::Fast;
    BoxType box_type = BoxType::Quad;
    bool use_dilation = false;
};

struct DbBoxes {
    std::vector<std::vector<Polygon>> polygons;  // per picture
    std::vector<std::vector<float>> scores;      // per picture, index for index
};

// `probabilities` is the model's (batch, channels, height, width) output; channel 0 of entry k
// is the map of picture k, whose source size comes from `shapes[k]`. A tensor with fewer entries
// than pictures, no channel or no width is `InvalidInput` "DB: …"; nothing outside it is read.
std::expected<DbBoxes, OcrError> db_postprocess_boxes(const DBPostProcess& settings, const ArrayView& probabilities,
                                                      std::span<const ResizeRecord> shapes,
                                                      std::optional<DbThresholds> thresholds = {});

// The minimum-area rectangle as corners top-left, top-right, bottom-right, bottom-left, and its
// shorter side; nothing for fewer than three points or a side that is not positive.
std::optional<std::pair<std::array<Point, 4>, float>> mini_box_from_points(const Polygon& points);

// The polygon offset outward by area × ratio / perimeter (round joins); empty when it degenerates
// or the offset does not give exactly one polygon.
Polygon unclip_polygon(const Polygon& points, float unclip_ratio);

// Douglas–Peucker on the open chain from the first to the last point; kept points in input order.
Polygon simplify_polygon(const Polygon& points, float epsilon);

// The mean of the map (rows × columns view) over the pixels inside the polygon, on rows
// [y0, y1) and columns [x0, x1); 0 when none.
float polygon_mean_score(const ArrayView& map, const Polygon& polygon, std::size_t y0, std::size_t y1, std::size_t x0,
                         std::size_t x1);

}  // namespace ostrel::ocr
