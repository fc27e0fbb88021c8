#pragma once
// Ruled lines of a scanned page: long thin bands of dark runs in rows and columns that stand out
// from their neighbours, and of those the ones that cross a line of the other direction.

#include <cstdint>
#include <utility>
#include <vector>

#include "velkora-ocr/page_raster.hpp"

namespace velkora::ocr {

// Every picture here is a grey one (layout Grey).

// In pixels of the grey image. Horizontal: y0 = y1 (its middle row, maybe on a half pixel);
// vertical: x0 = x1. Ends lie one past the last dark pixel.
struct RuleLine {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    friend bool operator==(const RuleLine&, const RuleLine&) = default;
};

// First and last index of a dark stretch, inclusive.
struct DarkRun {
    std::uint32_t first = 0, last = 0;
};

// One row (or column) index with its runs in order.
using RunsAt = std::pair<std::uint32_t, std::vector<DarkRun>>;

// Runs of neighbouring rows gathered into one shape, all bounds inclusive.
struct RunBand {
    std::uint32_t first = 0, last = 0;  // rows (columns for vertical bands)
    std::uint32_t start = 0, end = 0;   // columns (rows)
};

// The image turned by −angle when |angle| ≥ 0.1°, then its segments, left in the turned frame.
std::vector<RuleLine> detect_rule_lines(const image::PictureView& image, float text_angle, float length_factor);

// Horizontal lines first, then vertical ones.
std::vector<RuleLine> find_rule_segments(const image::PictureView& image, float length_factor);

// The horizontal lines that cross some vertical one, then the vertical lines that cross some
// horizontal one, each within `tolerance` pixels.
std::vector<RuleLine> keep_crossing_rules(const std::vector<RuleLine>& lines, float tolerance);

// Turned about its centre, sampled bilinearly; outside points take the median of the border.
GreyImage rotate_grey_by_angle(const image::PictureView& image, float angle);

// Each row (column) with a run of at least `min_length` dark pixels (below `dark_level`); a
// single light pixel does not break a run.
std::vector<RunsAt> row_dark_runs(const image::PictureView& image, std::uint8_t dark_level, std::uint32_t min_length);
std::vector<RunsAt> column_dark_runs(const image::PictureView& image, std::uint8_t dark_level,
                                     std::uint32_t min_length);

// Runs of rows no more than 3 apart that overlap, as bands under 9 rows thick.
std::vector<RunBand> merge_runs_into_bands(const std::vector<RunsAt>& rows);

// The share of dark pixels in row y between columns a and b (column x between rows a and b);
// 0 outside the image.
double row_dark_fraction(const image::PictureView& image, std::uint8_t dark_level, std::int64_t y, std::uint32_t a,
                         std::uint32_t b);
double column_dark_fraction(const image::PictureView& image, std::uint8_t dark_level, std::int64_t x, std::uint32_t a,
                            std::uint32_t b);

}  // namespace velkora::ocr
