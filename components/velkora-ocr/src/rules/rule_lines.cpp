/*
 * Finds long, thin, straight dark lines in a one-byte-per-pixel picture, such as table rules, and
 * returns them as horizontal or vertical segments. Each row and each column is cut into dark runs,
 * runs on nearby rows or columns are merged into bands, and a band becomes a line only if it is
 * inked along its middle and much lighter on both sides. One darkness level, worked out once per
 * picture, serves both directions and both stages. Tilted pages are turned straight first, and a
 * separate filter keeps just the lines that meet one of the other direction.
 */
#include <algorithm>
#include <cmath>

#include "velkora-image/pixels.hpp"
#include "velkora-ocr/rules.hpp"

#include "enhance/rotate.hpp"

namespace velkora::ocr {
namespace {

// The runs of one row or column of `length` pixels, `dark(i)` telling a pixel.
template <typename Dark>
std::vector<DarkRun> runs_along(std::uint32_t length, std::uint32_t min_length, Dark dark) {
    std::vector<DarkRun> runs;
    std::uint32_t i = 0;
    while (i < length) {
        if (!dark(i)) {
            ++i;
            continue;
        }
        DarkRun run{i, i};
        // On leaving the inner while, i is at a light pixel or at the end. A gap of two light
        // pixels ends the run, so the outer loop goes on from there.
        for (;;) {
            while (i < length && dark(i)) run.last = i++;
            // One light pixel between two dark ones keeps the run open.
            if (i + 1 < length && dark(i + 1)) {
                ++i;
                continue;
            }
            break;
        }
        // The length includes the bridged light pixels: dark 0..4, light 5 and dark 6..9 count as
        // 10.
        if (run.last - run.first + 1 >= min_length) runs.push_back(run);
    }
    return runs;
}

// Places the level between the Otsu threshold and the upper quartile of the samples, nearer the
// threshold, so that rules fainter than the text still count as dark. With a threshold of 120 and
// a quartile of 250 it is 250 - 0.45 * 130 = 191.5, cut to 191.
std::uint8_t dark_level(const image::PictureView& image) {
    const double threshold = otsu_threshold(image);
    std::vector<std::uint8_t> samples;
    for (std::size_t i = 0; i < image.samples.size(); i += 13) samples.push_back(image.samples[i]);
    std::sort(samples.begin(), samples.end());
    const std::size_t at = 3 * samples.size() / 4;
    // The index is out of range only when there are no samples.
    const double p75 = at < samples.size() ? samples[at] : 255.0;
    double level = p75 - 0.45 * (p75 - threshold);
    // A quartile below the threshold would pull the level under it, so the threshold is the floor.
    if (level < threshold) level = threshold;
    return static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
}

// `dark` pixels over the pixels a .. b.
double share_of_span(std::int64_t dark, std::uint32_t a, std::uint32_t b) {
    // Both ends are inclusive. Subtracting as double keeps b < a from wrapping around, and such a
    // span then divides by 1.
    const double span = static_cast<double>(b) - a + 1;
    return static_cast<double>(dark) / (span > 0 ? span : 1.0);
}

// The bands that stand out: thin, long, inked along the middle and light three pixels beside.
template <typename Fraction, typename Make>
void keep_standing_bands(const std::vector<RunBand>& bands, double width, Fraction fraction, Make make,
                         std::vector<RuleLine>& out) {
    for (const RunBand& band : bands) {
        // A band one pixel thick must span a tenth of the picture's width: 100 pixels at a width
        // of 1000. Columns are measured against the width too.
        if (band.first == band.last && static_cast<double>(band.end - band.start + 1) < 0.1 * width) continue;
        const std::int64_t mid = (static_cast<std::int64_t>(band.first) + band.last) / 2;
        const double middle = fraction(mid, band);
        // The comparison comes before the subtraction because a band in the first three rows has
        // nothing to sample there; that side counts as light.
        const double above = band.first < 3 ? 0.0 : fraction(static_cast<std::int64_t>(band.first) - 3, band);
        const double below = fraction(static_cast<std::int64_t>(band.last) + 3, band);
        // The sides are judged relative to the middle: a middle of 0.9 allows up to 0.54 beside
        // it. This drops bands that are part of a larger dark area.
        if (middle >= 0.6 && std::max(above, below) <= 0.6 * middle) out.push_back(make(band));
    }
}

}  // namespace

std::vector<RunsAt> row_dark_runs(const image::PictureView& image, std::uint8_t level, std::uint32_t min_length) {
    std::vector<RunsAt> rows;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.samples.data() + static_cast<std::size_t>(y) * image.width;
        auto runs = runs_along(image.width, min_length, [&](std::uint32_t x) { return row[x] < level; });
        // Rows without runs are left out, so the indices ascend but may have gaps.
        // merge_runs_into_bands relies on that order.
        if (!runs.empty()) rows.emplace_back(y, std::move(runs));
    }
    return rows;
}

std::vector<RunsAt> column_dark_runs(const image::PictureView& image, std::uint8_t level, std::uint32_t min_length) {
    std::vector<RunsAt> columns;
    for (std::uint32_t x = 0; x < image.width; ++x) {
        auto runs = runs_along(image.height, min_length, [&](std::uint32_t y) {
            return image.samples[static_cast<std::size_t>(y) * image.width + x] < level;
        });
        if (!runs.empty()) columns.emplace_back(x, std::move(runs));
    }
    return columns;
}

// Sweeps once over the rows, or columns, in ascending order, extending each open band by at most
// one overlapping run per row. Runs that no band takes open new bands, so when a line forks, the
// second branch becomes a band of its own.
std::vector<RunBand> merge_runs_into_bands(const std::vector<RunsAt>& rows) {
    std::vector<RunBand> open, finished;
    const auto finish = [&finished](const RunBand& band) {
        // Nine or more rows is too thick for a rule, so such a band is dropped here.
        if (band.last - band.first + 1 < 9) finished.push_back(band);
    };
    for (const auto& [r, runs] : rows) {
        std::vector<bool> taken(runs.size(), false);
        std::vector<RunBand> still_open;
        for (RunBand band : open) {
            // A band last extended at row 10 can still grow at row 13, over two empty rows, but is
            // closed at row 14. The unsigned difference needs ascending rows.
            if (r - band.last > 3) {
                finish(band);
                continue;
            }
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (taken[i]) continue;
                const auto overlap = static_cast<std::int64_t>(std::min(band.end, runs[i].last)) -
                                     static_cast<std::int64_t>(std::max(band.start, runs[i].first));
                // The ends are inclusive, so zero means one shared pixel, as with 0..10 and
                // 10..20. At least two are needed.
                if (overlap <= 0) continue;
                taken[i] = true;
                band.last = r;
                // The span only widens, which lets a slightly slanting line stay in one band as
                // its runs shift sideways.
                band.start = std::min(band.start, runs[i].first);
                band.end = std::max(band.end, runs[i].last);
                break;
            }
            still_open.push_back(band);
        }
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (!taken[i]) still_open.push_back({r, r, runs[i].first, runs[i].last});
        open = std::move(still_open);
    }
    for (const RunBand& band : open) finish(band);
    return finished;
}

double row_dark_fraction(const image::PictureView& image, std::uint8_t level, std::int64_t y, std::uint32_t a,
                         std::uint32_t b) {
    return share_of_span(image::dark_in_row(image, y, a, b, level), a, b);
}

double column_dark_fraction(const image::PictureView& image, std::uint8_t level, std::int64_t x, std::uint32_t a,
                            std::uint32_t b) {
    return share_of_span(image::dark_in_column(image, x, a, b, level), a, b);
}

std::vector<RuleLine> find_rule_segments(const image::PictureView& image, float length_factor) {
    std::vector<RuleLine> lines;
    if (image.width == 0 || image.height == 0) return lines;
    const std::uint8_t level = dark_level(image);
    // The width sets the minimum for columns as well. A factor of 0.25 gives 250 at a width of
    // 1000, while a width of 20 gives 5, which is raised to 8.
    const auto min_length = static_cast<std::uint32_t>(std::max(length_factor * static_cast<float>(image.width), 8.0f));
    const double width = image.width;

    keep_standing_bands(
        merge_runs_into_bands(row_dark_runs(image, level, min_length)), width,
        [&](std::int64_t y, const RunBand& band) { return row_dark_fraction(image, level, y, band.start, band.end); },
        [](const RunBand& band) {
            const float mid = (static_cast<float>(band.first) + static_cast<float>(band.last)) / 2;
            // The +1 moves the end to the far edge of the last pixel: 10..109 becomes 10 to 110, a
            // length of 100.
            return RuleLine{static_cast<float>(band.start), mid, static_cast<float>(band.end) + 1, mid};
        },
        lines);
    keep_standing_bands(
        merge_runs_into_bands(column_dark_runs(image, level, min_length)), width,
        [&](std::int64_t x, const RunBand& band) {
            return column_dark_fraction(image, level, x, band.start, band.end);
        },
        [](const RunBand& band) {
            const float mid = (static_cast<float>(band.first) + static_cast<float>(band.last)) / 2;
            return RuleLine{mid, static_cast<float>(band.start), mid, static_cast<float>(band.end) + 1};
        },
        lines);
    return lines;
}

// Turns the picture within its own size and fills the uncovered corners with the median of a
// border four pixels wide, so that a few dark marks at the edge don't darken the fill. An empty
// picture falls back to white.
GreyImage rotate_grey_by_angle(const image::PictureView& image, float angle) {
    std::vector<std::uint8_t> border;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (x < 4 || y < 4 || x + 4 >= image.width || y + 4 >= image.height)
                border.push_back(image.samples[static_cast<std::size_t>(y) * image.width + x]);
    std::uint8_t fill = 255;
    if (!border.empty()) {
        std::nth_element(border.begin(), border.begin() + static_cast<std::ptrdiff_t>(border.size() / 2), border.end());
        fill = border[border.size() / 2];
    }
    return {image.width, image.height, image::PictureLayout::Grey,
            rotate_pixels(image.samples, image.width, image.height, 1, angle, {&fill, 1})};
}

// Below 0.1 of tilt the picture is searched as it is. Otherwise the lines are in the coordinates
// of the turned copy, and a caller must not lay them over the original picture without turning
// them back.
std::vector<RuleLine> detect_rule_lines(const image::PictureView& image, float text_angle, float length_factor) {
    if (std::fabs(text_angle) < 0.1f) return find_rule_segments(image, length_factor);
    return find_rule_segments(rotate_grey_by_angle(image, -text_angle), length_factor);
}

// Tests each line against all lines of the other direction, not just those already kept, so both
// partners of a crossing survive. If one direction has no lines, the result is empty. Horizontal
// lines come first in the output.
std::vector<RuleLine> keep_crossing_rules(const std::vector<RuleLine>& lines, float tolerance) {
    std::vector<RuleLine> horizontal, vertical, kept;
    for (const RuleLine& line : lines) (std::fabs(line.y1 - line.y0) < 0.5f ? horizontal : vertical).push_back(line);
    const auto cross = [tolerance](const RuleLine& h, const RuleLine& v) {
        // The tolerance lets lines that stop just short still meet: with 5, a horizontal line
        // ending at x = 200 reaches a vertical one at 204 but not at 206.
        return v.x0 >= std::min(h.x0, h.x1) - tolerance && v.x0 <= std::max(h.x0, h.x1) + tolerance &&
               h.y0 >= std::min(v.y0, v.y1) - tolerance && h.y0 <= std::max(v.y0, v.y1) + tolerance;
    };
    for (const RuleLine& h : horizontal)
        if (std::ranges::any_of(vertical, [&](const RuleLine& v) { return cross(h, v); })) kept.push_back(h);
    for (const RuleLine& v : vertical)
        if (std::ranges::any_of(horizontal, [&](const RuleLine& h) { return cross(h, v); })) kept.push_back(v);
    return kept;
}

}  // namespace velkora::ocr
