/*
 * Works out a box for each recognised character inside its region. The recogniser's column indices
 * are used when they and the sequence length are present, otherwise its relative positions; with
 * neither there are no boxes. Boxes are upright, take the full height of the region's extent and
 * are clamped to its sides.
 */
#include <algorithm>
#include <cmath>

#include "ostrel-ocr/pipeline.hpp"
#include "velkora-text/text.hpp"

namespace ostrel::ocr {
namespace {

// Step counts up to this value are treated as zero, since the cell width is divided by them.
constexpr float f32_epsilon = 1.1920929e-7f;
// The recogniser's widest tensor is 3200 wide at height 48: wider lines are squeezed to it.
constexpr float widest_ratio = 3200.0f / 48.0f;

// All four bounds are 0 for a polygon without points.
PointExtent extent_or_zero(const Polygon& polygon) {
    if (polygon.empty()) return {0, 0, 0, 0};
    return extent_of(polygon);
}

// Covers ideographs only; kana and hangul lie outside these ranges and are boxed like Latin
// letters.
bool is_cjk_ideograph(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F);
}

Polygon box(float l, float r, const PointExtent& e) { return {{l, e.min_y}, {r, e.min_y}, {r, e.max_y}, {l, e.max_y}}; }

std::vector<Polygon> column_boxes(const PointExtent& e, std::u32string_view characters,
                                  const std::vector<std::size_t>& columns, std::size_t sequence_length,
                                  float aspect_ratio, float chunk_ratio) {
    std::vector<Polygon> boxes;
    if (characters.empty()) return boxes;
    // The columns the line itself fills in the padded batch. A line of ratio 10 in a chunk of
    // ratio 20 with 80 columns fills 40; at a region width of 400 each column is then 10 wide, and
    // column 3 has its centre at 35 from the left edge.
    const float k_steps = (std::min(aspect_ratio, widest_ratio) / std::min(chunk_ratio, widest_ratio)) *
                          static_cast<float>(sequence_length);
    if (k_steps <= f32_epsilon) return boxes;
    const float width = e.max_x - e.min_x;
    const float cell = width / k_steps;
    const float half = width / static_cast<float>(characters.size()) * 0.5f;
    auto centre = [&](std::size_t k) { return (static_cast<float>(columns[k]) + 0.5f) * cell + e.min_x; };
    for (std::size_t k = 0; k < columns.size(); ++k) {
        // Columns beyond the end of the text count as non-ideographs.
        const char32_t c = k < characters.size() ? characters[k] : U'?';
        float l = 0, r = 0;
        // Ideographs get the average character width around their centre. Other characters reach
        // halfway to their neighbours, and the first and last extend to the region's edges.
        if (is_cjk_ideograph(c)) {
            l = std::fmax(centre(k) - half, e.min_x);
            r = std::fmin(centre(k) + half, e.max_x);
        } else {
            l = k == 0 ? e.min_x : std::fmax((centre(k - 1) + centre(k)) * 0.5f, e.min_x);
            r = k + 1 == columns.size() ? e.max_x : std::fmin((centre(k) + centre(k + 1)) * 0.5f, e.max_x);
        }
        boxes.push_back(box(l, r, e));
    }
    return boxes;
}

std::vector<Polygon> position_boxes(const PointExtent& e, std::size_t characters, const std::vector<float>& positions) {
    std::vector<Polygon> boxes;
    if (characters == 0) return boxes;
    const float width = e.max_x - e.min_x;
    const float half = width / static_cast<float>(characters) * 0.5f;
    for (float p : positions) {
        // Positions are fractions of the region's width: 0.25 in a region 200 wide lies 50 from
        // its left edge.
        const float c = p * width + e.min_x;
        boxes.push_back(box(std::fmax(c - half, e.min_x), std::fmin(c + half, e.max_x), e));
    }
    return boxes;
}

}  // namespace

std::optional<std::vector<Polygon>> region_word_boxes(const Polygon& polygon, std::string_view text,
                                                      const std::vector<std::size_t>& columns,
                                                      std::size_t sequence_length, const std::vector<float>& positions,
                                                      float aspect_ratio, float chunk_ratio) {
    const PointExtent e = extent_or_zero(polygon);
    const std::u32string characters = velkora::text::code_points(text);
    if (!columns.empty() && sequence_length != 0)
        return column_boxes(e, characters, columns, sequence_length, aspect_ratio, chunk_ratio);
    if (!positions.empty()) return position_boxes(e, characters.size(), positions);
    return std::nullopt;
}

}  // namespace ostrel::ocr
