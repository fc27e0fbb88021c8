#pragma once
// Raw layout detector rows into classed, de-duplicated boxes for the "picodet" and "rtdetr"
// families (column layout per row, thresholds, clamping into the picture, per-class NMS), and the
// box operations applied afterwards: enlargement about the centre and the merging NMS.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

struct LayoutPostProcess {
    std::size_t num_classes = 0;
    float score_threshold = 0.5f;
    float nms_threshold = 0.5f;
    std::size_t max_detections = 100;
    std::string model_type;  // only "rtdetr" changes the decoding
};

// One picture's detections: three parallel lists.
struct LayoutDetections {
    std::vector<LayoutBox> boxes;
    std::vector<std::size_t> class_ids;
    std::vector<float> scores;
};

// The detections of a batch, one list of each kind per picture.
struct LayoutBatchDetections {
    std::vector<std::vector<LayoutBox>> boxes;
    std::vector<std::vector<std::size_t>> class_ids;
    std::vector<std::vector<float>> scores;
};

// The bounding rectangle of a box; (0, 0, 0, 0) for a box without points.
struct LayoutRect {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    float width() const { return x2 - x1; }
    float height() const { return y2 - y1; }
    float area() const { return width() * height(); }
};
LayoutRect layout_bounding_rect(const LayoutBox& box);
// The four corners top-left, top-right, bottom-right, bottom-left.
LayoutBox layout_rect_box(float x1, float y1, float x2, float y2);
// Intersection over union of two rectangles, no pixel added; 0 unless the overlap is strictly
// positive both ways and the union positive.
float layout_iou(const LayoutRect& a, const LayoutRect& b);

// Every picture of min(raw's first dimension, records) decoded on the pool, in picture order.
// `raw` is [pictures, rows, depth, columns]; a record's first two values are the source height
// and width.
LayoutBatchDetections postprocess_layout_batch(const LayoutPostProcess& options, const Array& raw,
                                               std::vector<ResizeRecord> records);
LayoutDetections postprocess_layout_image(const LayoutPostProcess& options, const Array& raw,
                                          std::span<const ResizeRecord> records, std::size_t index);
// One picture's plane [rows, depth, columns].
LayoutDetections apply_layout_thresholds_and_nms(const LayoutPostProcess& options, const ArrayView& plane, float height,
                                                 float width);

// Coordinates within -0.05 … 1.05 are read as normalised and scaled; others are clamped to the
// picture.
std::array<float, 4> clamp_layout_box(float x1, float y1, float x2, float y2, float width, float height);

// Kept indices, highest score first; boxes of different classes never suppress each other.
std::vector<std::size_t> nms_keep_indices(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                          std::span<const float> scores, std::size_t max_detections,
                                          float nms_threshold);

using LayoutClassRatios = std::unordered_map<std::size_t, std::pair<float, float>>;

// Boxes scaled about their centre by (width ratio, height ratio), per class from `per_class`
// when it is given, not empty and holds the class; ratios within 1e-6 of 1 copy the box.
std::vector<LayoutBox> unclip_layout_boxes(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                           float width_ratio, float height_ratio,
                                           const LayoutClassRatios* per_class = nullptr);

// The arguments of `unclip_layout_boxes` for an option value: `PerClass` gives 1, 1 and its map
// (pointing into `ratio`).
struct LayoutUnclipArguments {
    float width_ratio;
    float height_ratio;
    const LayoutClassRatios* per_class;
};
LayoutUnclipArguments layout_unclip_arguments(const LayoutUnclipRatio& ratio);

using LayoutMergeModes = std::unordered_map<std::string, LayoutMergeMode>;

// Groups overlapping same-class boxes around the highest-scoring seeds (mode by the seed's label,
// `Large` without a map or entry), keeps the first `group_limit` groups and returns them in the
// order of each group's earliest detection.
LayoutDetections merge_layout_boxes(std::span<const LayoutBox> boxes, std::span<const std::size_t> class_ids,
                                    std::span<const float> scores,
                                    const std::unordered_map<std::size_t, std::string>& class_labels,
                                    const LayoutMergeModes* modes, float iou_threshold, std::size_t group_limit);

LayoutBox merge_box_pair(const LayoutBox& a, const LayoutBox& b, LayoutMergeMode mode);

// The indices ordered by score, highest first, stable; a NaN compares as equal.
std::vector<std::size_t> layout_score_order(std::span<const float> scores);

}  // namespace ostrel::ocr
