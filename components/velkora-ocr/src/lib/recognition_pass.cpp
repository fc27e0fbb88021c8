/*
 * Runs one recognition pass over a page and turns the pipeline's text regions into lines with
 * words, boxes and angles. read_page_once runs the pipeline, makes a grey copy of the page and its
 * ink threshold, and passes both to ocr_lines_from_regions. There each region becomes a line: its
 * text is trimmed and repaired, a rectangle is chosen, and each word gets a slice of that
 * rectangle which is then shrunk to its ink. The finished lines are sorted into reading order
 * using the page's skew.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel-ocr-core/processors/geometry.hpp"
#include "ostrel-ocr-core/utils/parallel.hpp"
#include "ostrel-ocr/pipeline.hpp"
#include "velkora-expected/try.hpp"
#include "velkora-ocr/lookalikes.hpp"
#include "velkora-ocr/recognition.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ocr {
namespace {

using ostrel::ocr::Polygon;

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

std::u32string trimmed_characters(const std::string& text) {
    const std::u32string chars = text::code_points(text);
    auto first = std::find_if_not(chars.begin(), chars.end(), text::is_white_space);
    // The backward search stops at the first non-blank character, so an all-blank text gives an
    // empty range instead of crossed iterators.
    auto last = std::find_if_not(chars.rbegin(), std::make_reverse_iterator(first), text::is_white_space).base();
    return {first, last};
}

std::string utf8_of(const char32_t* begin, const char32_t* end) {
    std::string out;
    for (const char32_t* c = begin; c != end; ++c) text::append_utf8(out, *c);
    return out;
}

struct AxisBox {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

AxisBox axis_box(const Polygon& polygon) {
    if (polygon.empty()) return {};
    const ostrel::ocr::PointExtent e = ostrel::ocr::extent_of(polygon);
    return {e.min_x, e.min_y, e.max_x, e.max_y};
}

// Upright bounds of a tilted rectangle, from its half sides projected on both axes. A 100 by 20
// rectangle at 30 degrees has half extents of about 48.3 and 33.7.
AxisBox bounds_of(const TurnedRect& r) {
    const float a = r.angle * kRadiansPerDegree;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const float hx = r.width / 2 * c + r.height / 2 * s;
    const float hy = r.width / 2 * s + r.height / 2 * c;
    return {r.cx - hx, r.cy - hy, r.cx + hx, r.cy + hy};
}

// The axis rectangle, or the minimum-area rectangle when it is a sound, gently tilted one.
TurnedRect line_rectangle(const Polygon& polygon, const AxisBox& box) {
    // Used when the tight rectangle is rejected, so steep or vertical text keeps its upright box
    // with angle 0.
    TurnedRect rect{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, box.x1 - box.x0, box.y1 - box.y0, 0.0f};
    const ostrel::ocr::MinAreaRect tight = ostrel::ocr::min_area_rect(polygon);
    // The angle is made to follow the longer side and then folded into the range above -90 up to
    // 90. A 20 by 100 rectangle at 80 degrees becomes 170, then -10, and is accepted as a gentle
    // tilt.
    float angle = tight.angle + (tight.width < tight.height ? 90.0f : 0.0f);
    while (angle > 90.0f) angle -= 180.0f;
    while (angle <= -90.0f) angle += 180.0f;
    const float longer = std::max(tight.width, tight.height), shorter = std::min(tight.width, tight.height);
    if (longer > 0.0f && shorter > 0.0f && std::isfinite(angle) && std::fabs(angle) <= 45.0f)
        rect = {tight.center_x, tight.center_y, longer, shorter, angle};
    return rect;
}

// Each character's share of the line's axis width, when every character has a box with points.
std::optional<std::vector<std::pair<float, float>>> character_spans(const ostrel::ocr::TextRegion& region,
                                                                    std::size_t count, const AxisBox& box) {
    // The count is that of the trimmed text. If it differs from the number of boxes, characters
    // cannot be paired with boxes and the caller falls back to even shares.
    if (!region.word_boxes || region.word_boxes->size() != count) return std::nullopt;
    // At least one pixel, so a box without width does not cause a division by zero.
    const float d = std::max(box.x1 - box.x0, 1.0f);
    std::vector<std::pair<float, float>> spans;
    spans.reserve(count);
    for (const Polygon& character : *region.word_boxes) {
        if (character.empty()) return std::nullopt;
        const AxisBox c = axis_box(character);
        spans.emplace_back((c.x0 - box.x0) / d, (c.x1 - box.x0) / d);
    }
    return spans;
}

// Gives no line for a region without text or confidence, or with only white space. The word
// rectangles are slices of the line's rectangle and share its angle.
std::optional<OcrLine> line_of_region(const ostrel::ocr::TextRegion& region, const image::PictureView& grey,
                                      std::uint8_t threshold) {
    if (!region.text || !region.confidence) return std::nullopt;
    std::u32string chars = trimmed_characters(*region.text);
    if (chars.empty()) return std::nullopt;
    // Keeps the number of characters, so the indices into the character boxes below stay valid.
    unify_lookalike_letters(chars);
    const AxisBox box = axis_box(region.bounding_box);
    const TurnedRect rect = line_rectangle(region.bounding_box, box);
    const auto spans = character_spans(region, chars.size(), box);
    const float n = static_cast<float>(chars.size());
    const float a = rect.angle * kRadiansPerDegree;

    OcrLine line;
    line.text = utf8_of(chars.data(), chars.data() + chars.size());
    for (std::size_t s = 0; s < chars.size();) {
        if (text::is_white_space(chars[s])) {
            ++s;
            continue;
        }
        std::size_t e = s;
        while (e < chars.size() && !text::is_white_space(chars[e])) ++e;
        // Without character boxes each character gets an equal share: in "ab cdef" the second word
        // spans 3/7 to 7/7.
        float fs = static_cast<float>(s) / n, fe = static_cast<float>(e) / n;
        if (spans) {
            fs = (*spans)[s].first;
            fe = (*spans)[s].second;
            // The whole word is searched for its extremes because the character boxes need not run
            // from left to right.
            for (std::size_t k = s; k < e; ++k) {
                fs = std::min(fs, (*spans)[k].first);
                fe = std::max(fe, (*spans)[k].second);
            }
        }
        // A span that is empty or reversed gives no usable position, so the word takes the full
        // line.
        if (fs >= fe) fs = 0.0f, fe = 1.0f;
        else fs = std::clamp(fs, 0.0f, 1.0f), fe = std::clamp(fe, 0.0f, 1.0f);
        const float shift = ((fs + fe) / 2 - 0.5f) * rect.width;
        TurnedRect word{rect.cx + shift * std::cos(a), rect.cy + shift * std::sin(a), (fe - fs) * rect.width,
                        rect.height, rect.angle};
        word = refine_word_to_ink(word, grey, threshold);
        const AxisBox bounds = bounds_of(word);
        line.words.push_back(
            {utf8_of(chars.data() + s, chars.data() + e), bounds.x0, bounds.y0, bounds.x1, bounds.y1, rect.angle});
        s = e;
    }
    const AxisBox bounds = bounds_of(rect);
    line.confidence = *region.confidence;
    line.x0 = bounds.x0, line.y0 = bounds.y0, line.x1 = bounds.x1, line.y1 = bounds.y1;
    line.angle = rect.angle;
    return line;
}

// Never below one, so the sampling grid has at least one row and one column even for a side that
// rounds to zero.
int grid_count(float side) { return std::max(static_cast<int>(std::round(side)), 1); }

// The inked row nearest to `from` among the next four in direction `step`, or `from`.
int extend_inked(const std::vector<int>& rows, int from, int step) {
    // The search repeats from each inked row it finds, so it crosses gaps of up to three blank
    // rows, such as between a letter and its dot, and ends at a gap of four.
    for (;;) {
        int next = from;
        for (int k = 1; k <= 4; ++k) {
            const int r = from + k * step;
            if (r < 0 || r >= static_cast<int>(rows.size())) break;
            if (rows[static_cast<std::size_t>(r)] >= 2) {
                next = r;
                break;
            }
        }
        if (next == from) return from;
        from = next;
    }
}

}  // namespace

// Samples the word's rectangle on a one-pixel grid laid along its tilt, counts dark pixels per row
// and column, and shrinks the rectangle to the inked part. The word comes back unchanged if no ink
// is found where it is looked for.
TurnedRect refine_word_to_ink(const TurnedRect& word, const image::PictureView& grey, std::uint8_t threshold) {
    const int cols = grid_count(word.width), rows = grid_count(word.height);
    const float a = word.angle * kRadiansPerDegree;
    const float cos_a = std::cos(a), sin_a = std::sin(a);
    const float mid_u = static_cast<float>(cols - 1) / 2, mid_v = static_cast<float>(rows - 1) / 2;
    std::vector<int> row_dark(static_cast<std::size_t>(rows)), col_dark(static_cast<std::size_t>(cols));
    for (int k = 0; k < rows; ++k) {
        const float v = static_cast<float>(k) - mid_v;
        for (int l = 0; l < cols; ++l) {
            const float u = static_cast<float>(l) - mid_u;
            const float x = std::round(word.cx + u * cos_a - v * sin_a);
            const float y = std::round(word.cy + u * sin_a + v * cos_a);
            // Points off the page are skipped and so count as light.
            if (x < 0 || y < 0 || x >= static_cast<float>(grey.width) || y >= static_cast<float>(grey.height)) continue;
            const std::size_t at = static_cast<std::size_t>(y) * grey.width + static_cast<std::size_t>(x);
            if (grey.samples[at] < threshold) {
                ++row_dark[static_cast<std::size_t>(k)];
                ++col_dark[static_cast<std::size_t>(l)];
            }
        }
    }
    // The starting row is the darkest in the middle half, for 20 rows those from 5 to 14, so that
    // ink from neighbouring lines at the edges is not picked. The bounds leave at least one row
    // even when the grid has only one.
    const int core_from = rows / 4;
    const int core_to = std::min(rows, std::max(3 * rows / 4, core_from + 1));
    int core = core_from;
    for (int r = core_from; r < core_to; ++r)
        if (row_dark[static_cast<std::size_t>(r)] >= row_dark[static_cast<std::size_t>(core)]) core = r;
    // A single dark pixel in a row is treated as noise, here and in the searches below.
    if (row_dark[static_cast<std::size_t>(core)] < 2) return word;
    const int bottom = extend_inked(row_dark, core, 1), top = extend_inked(row_dark, core, -1);
    const auto inked = [](int count) { return count >= 2; };
    const auto first = std::find_if(col_dark.begin(), col_dark.end(), inked);
    if (first == col_dark.end()) return word;
    const int left = static_cast<int>(first - col_dark.begin());
    // The base of the reverse iterator points one past the last inked column, hence the
    // subtraction of one.
    const int right = static_cast<int>(std::find_if(col_dark.rbegin(), col_dark.rend(), inked).base() -
                                       col_dark.begin()) -
                      1;

    // Leaves a margin of two pixels around the ink but stays within the grid, so the result does
    // not outgrow the sampled rectangle.
    const int l2 = std::max(left - 2, 0), r2 = std::min(right + 2, cols - 1);
    const int t2 = std::max(top - 2, 0), b2 = std::min(bottom + 2, rows - 1);
    // Shift of the centre in the word's own frame, turned back to page axes below. With 100
    // columns and ink from 10 to 79, the kept range is 8 to 81, the shift -5 and the new width 74.
    const float du = static_cast<float>(l2 + r2) / 2 - mid_u, dv = static_cast<float>(t2 + b2) / 2 - mid_v;
    return {word.cx + du * cos_a - dv * sin_a, word.cy + du * sin_a + dv * cos_a,
            static_cast<float>(std::max(r2 - l2 + 1, 1)), static_cast<float>(std::max(b2 - t2 + 1, 1)), word.angle};
}

std::vector<OcrLine> ocr_lines_from_regions(const std::vector<ostrel::ocr::TextRegion>& regions,
                                            const image::PictureView& grey, std::uint8_t threshold) {
    // Each region's words are fitted to their ink on their own, side by side, kept in region order.
    std::vector<std::optional<OcrLine>> fitted = ostrel::ocr::parallel_map_indexed(
        regions.size(), [&](std::size_t i) { return line_of_region(regions[i], grey, threshold); });
    std::vector<OcrLine> lines;
    lines.reserve(fitted.size());
    for (std::optional<OcrLine>& line : fitted)
        if (line) lines.push_back(std::move(*line));
    // The skew is measured on the complete set of lines, so sorting has to wait until all regions
    // are collected.
    sort_reading_order(lines, page_skew(lines, grey.width));
    return lines;
}

image::PictureView view_of(const ReadPicture& picture) {
    // A pass without results has no picture, and this gives an empty view instead of following the
    // null pointer.
    if (!picture) return {};
    return {picture->width, picture->height, image::PictureLayout::Rgb, picture->pixels};
}

// Also returns the picture the pipeline worked on, since the caller's samples are moved into the
// batch.
std::expected<PassLines, OcrEngineError> read_page_once(const OcrEngine& engine, PageRaster raster) {
    std::vector<ostrel::ocr::RgbImage> batch;
    batch.emplace_back(raster.width, raster.height, std::move(raster.samples));
    auto results = ostrel::ocr::run_ocr_pipeline(engine.pipeline, std::move(batch));
    if (!results)
        return std::unexpected(
            OcrEngineError{OcrEngineError::Kind::Recognition, ostrel::ocr::format_ocr_error(results.error())});
    if (results->empty()) return PassLines{};
    ostrel::ocr::OcrImageResult& result = results->front();
    // The grey copy and the lines are made before the picture is moved into the result. The braces
    // below evaluate from left to right, which keeps that order.
    const GreyImage grey = rgb_to_gray(view_of(result.input_image));
    return PassLines{ocr_lines_from_regions(result.text_regions, grey, otsu_threshold(grey)),
                     std::move(result.input_image)};
}

// The form used for turned passes, where only the lines matter and the turned picture is dropped.
std::expected<std::vector<OcrLine>, OcrEngineError> recognize_page_once(const OcrEngine& engine, PageRaster raster) {
    VELKORA_TRY(auto read, read_page_once(engine, std::move(raster)));
    return std::move(read.lines);
}

}  // namespace velkora::ocr
