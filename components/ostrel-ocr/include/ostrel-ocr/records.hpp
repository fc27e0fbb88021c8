#pragma once
// What a pipeline run returns: one result per picture with its recognised text regions in
// reading order, and the reading order itself.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel-ocr-core/domain/stage_input.hpp"
#include "ostrel-ocr-core/utils/point.hpp"

namespace ostrel::ocr {

using SharedText = std::shared_ptr<const std::string>;

struct TextRegion {
    Polygon bounding_box;  // as detection found it
    std::optional<Polygon> detection_polygon;
    std::optional<Polygon> recognition_polygon;
    // One box per recognised character column or position, when the pipeline returns word boxes.
    std::optional<std::vector<Polygon>> word_boxes;
    std::optional<float> confidence;
    std::optional<float> line_orientation_angle;  // 0 or 180
    SharedText text;                              // may be empty; null only outside a run
};

struct OcrImageResult {
    SharedText input_name;  // "image_" and the index
    std::size_t index = 0;
    SharedImage input_image;  // the caller's picture, unchanged
    std::vector<TextRegion> text_regions;
    std::optional<float> orientation_angle;  // 0, 90, 180 or 270 when the page was classified
    // The picture the regions were found on, when rectification ran; its frame is theirs.
    std::optional<SharedImage> rectified_image;
};

// Seal text (the text type's lower-case form is exactly "seal") by top; all other text by lines.
std::vector<Polygon> sort_regions_reading_order(const std::optional<std::string>& text_type,
                                                const std::vector<Polygon>& polygons);
// Stable by the smallest y.
std::vector<Polygon> sort_regions_by_top(const std::vector<Polygon>& polygons);
// By top, then left; then regions on one line (tops less than 10 apart) move left of those that
// start to their right.
std::vector<Polygon> sort_regions_by_lines(const std::vector<Polygon>& polygons);

// The Unicode lower-case form of UTF-8 text.
std::string unicode_lower(std::string_view text);

}  // namespace ostrel::ocr
