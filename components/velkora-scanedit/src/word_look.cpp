/*
 * Measures how a printed word looks in a scan: its paper and ink colours, its stroke thickness and
 * how far its dark pixels run past the word box. The paper is the per-channel median of a thin
 * ring around the box. A threshold halfway between the paper's luma and that of the box's
 * near-darkest pixel then separates ink from paper. The ink colour, the stroke runs and the
 * outward reach all use that threshold, so it has to be settled before them.
 */
#include "velkora-scanedit/word_look.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <unicode/uchar.h>

#include "velkora-image/pixels.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-scanedit/word_ink.hpp"
#include "velkora-text/text.hpp"

#include "pixel_span.hpp"

namespace velkora::scanedit {
namespace {

constexpr std::int64_t kRing = 3;
constexpr double kSideReach = 0.6;      // of the box height, the farthest reach left and right
constexpr double kVerticalReach = 0.3;  // of the box height, the farthest reach up and down
constexpr std::size_t kInsertionSortLimit = 20;

// Channels go in as bytes, so the result is on the 0..255 scale that the thresholds use.
double luma(const RgbPixel& p) { return image::luma<double>(p[0], p[1], p[2]); }

// The channel's values sorted ascending, the one at a third, over 255. `pixels` is not empty.
double rgb_channel(const std::vector<RgbPixel>& pixels, std::size_t channel) {
    std::vector<std::uint8_t> values;
    for (const RgbPixel& p : pixels) values.push_back(p[channel]);
    std::sort(values.begin(), values.end());
    // Taking the third instead of the middle leans to the dark side, so pale pixels at letter
    // edges weigh less: of 9 values it is the fourth.
    return values[values.size() / 3] / 255.0;
}

// Sorts the caller's vector in place. An empty ring, as when the box covers the whole picture,
// counts as white.
double median_of(std::vector<std::uint8_t>& values) {
    if (values.empty()) return 1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 255.0;
}

// A place beyond the picture is not dark, which is what stops a Band walk at the picture's edge.
bool is_dark_pixel(const ScanPicture& picture, std::int64_t x, std::int64_t y, double threshold) {
    return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(picture.width) &&
           y < static_cast<std::int64_t>(picture.height) && pixel_luma(picture, x, y) < threshold;
}

// How many lines in a row, going outwards from the box, hold a dark pixel across the box.
struct Band {
    ScanPicture picture;
    PixelRect box;
    double threshold;

    // `from` is the first column outside the box and `step` points away from it. The first column
    // without a dark pixel ends the count, so ink behind a gap is not reached, and `most` caps the
    // walk.
    std::int64_t columns(std::int64_t from, std::int64_t step, std::int64_t most) const {
        const Span rows = clip_rows(picture, box.y0, box.y1);
        std::int64_t n = 0;
        for (std::int64_t x = from; n < most && !rows.empty(); x += step, ++n) {
            bool dark = false;
            for (std::int64_t y = rows.first; y <= rows.last && !dark; ++y)
                dark = is_dark_pixel(picture, x, y, threshold);
            if (!dark) break;
        }
        return n;
    }
    std::int64_t rows(std::int64_t from, std::int64_t step, std::int64_t most) const {
        const Span cols = clip_columns(picture, box.x0, box.x1);
        std::int64_t n = 0;
        for (std::int64_t y = from; n < most && !cols.empty(); y += step, ++n) {
            bool dark = false;
            for (std::int64_t x = cols.first; x <= cols.last && !dark; ++x)
                dark = is_dark_pixel(picture, x, y, threshold);
            if (!dark) break;
        }
        return n;
    }
};

// Lengths of the runs of pixels darker than the threshold along the rows of the box.
std::vector<std::int64_t> dark_runs(const ScanPicture& picture, const PixelRect& box, double threshold) {
    std::vector<std::int64_t> runs;
    const Span rows = clip_rows(picture, box.y0, box.y1);
    const Span cols = clip_columns(picture, box.x0, box.x1);
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        std::int64_t run = 0;
        for (std::int64_t x = cols.first; x <= cols.last; ++x) {
            if (pixel_luma(picture, x, y) < threshold) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        // A run that touches the last column has no lighter pixel after it to close it.
        if (run > 0) runs.push_back(run);
    }
    return runs;
}

bool is_tall(char32_t c) {
    static constexpr std::u32string_view kTall = U"bdfhiklt0123456789бвйфё";
    if ((c >= 'A' && c <= 'Z') || kTall.find(c) != std::u32string_view::npos) return true;
    // ASCII capitals are settled above, so ICU is asked only from U+00C0 up, which takes in
    // accented and Cyrillic capitals.
    return c >= 0xC0 && c <= 0x1F3FF && u_isUUppercase(static_cast<UChar32>(c));
}

bool descends(char32_t c) {
    static constexpr std::u32string_view kDescending = U"(),;QgjpqyДЦЩдзруфцщ";
    return kDescending.find(c) != std::u32string_view::npos;
}

}  // namespace

// Puts the darkest pixels first. Both branches keep pixels of equal luma in their original order,
// so the result does not depend on which one runs.
void sort_pixels_by_luma(std::vector<RgbPixel>& pixels) {
    auto lighter = [](const RgbPixel& a, const RgbPixel& b) { return luma(a) < luma(b); };
    if (pixels.size() > kInsertionSortLimit) {
        std::stable_sort(pixels.begin(), pixels.end(), lighter);
        return;
    }
    for (std::size_t i = 1; i < pixels.size(); ++i)
        for (std::size_t j = i; j > 0 && lighter(pixels[j], pixels[j - 1]); --j) std::swap(pixels[j], pixels[j - 1]);
}

LetterHeights letter_heights(std::string_view text) {
    LetterHeights heights;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = text::next_code_point(text, at);
        // One matching letter sets the height for the whole text, and further ones change nothing.
        if (is_tall(c)) heights.tall = 1.0;
        if (descends(c)) heights.descent = 0.25;
    }
    return heights;
}

WordLook measure_word_look(const ScanPicture& picture, const pdf::PageEntry& page, const pdf::PdfRect& box,
                           std::string_view text) {
    const ScanCanvas canvas = make_scan_canvas(picture, page);
    const pdf::PdfRect v = pdf::page_box_to_view(page, box);
    // View coordinates grow upwards and rows downwards, so the view's y1 gives the top row.
    // Fractions are cut off here, unlike in pixel_box: 10.7..20.2 becomes 10..20, not 10..21.
    const PixelRect px = bounded(
        {saturate_to_i64(v.x0 * canvas.sx), saturate_to_i64((canvas.view_height - v.y1) * canvas.sy),
         saturate_to_i64(v.x1 * canvas.sx), saturate_to_i64((canvas.view_height - v.y0) * canvas.sy)});

    std::vector<RgbPixel> inner;
    std::array<std::vector<std::uint8_t>, 3> ring;
    const Span rows = clip_rows(picture, px.y0 - kRing, px.y1 + kRing);
    const Span cols = clip_columns(picture, px.x0 - kRing, px.x1 + kRing);
    for (std::int64_t y = rows.first; y <= rows.last; ++y)
        for (std::int64_t x = cols.first; x <= cols.last; ++x) {
            const std::uint8_t* p = picture.rgb(x, y);
            if (x >= px.x0 && x <= px.x1 && y >= px.y0 && y <= px.y1) {
                inner.push_back({p[0], p[1], p[2]});
            } else {
                for (std::size_t c = 0; c < 3; ++c) ring[c].push_back(p[c]);
            }
        }

    WordLook look;
    look.paper = {median_of(ring[0]), median_of(ring[1]), median_of(ring[2])};
    const double paper_luma = 255.0 * image::luma(look.paper.r, look.paper.g, look.paper.b);
    sort_pixels_by_luma(inner);
    // Skipping the darkest fiftieth keeps a few stray specks from setting the ink level: of 1000
    // pixels the 21st darkest is used. Ink at 40 on paper at 240 gives a threshold of 140.
    const double threshold = inner.empty() ? paper_luma / 2 : (luma(inner[inner.size() / 50]) + paper_luma) / 2;
    // The darkest pixel must pass the threshold, so `dark` is never empty when rgb_channel reads
    // it. Otherwise the ink keeps its default colour.
    if (!inner.empty() && luma(inner.front()) < threshold) {
        std::vector<RgbPixel> dark;
        for (const RgbPixel& p : inner) {
            // The pixels are sorted, so no later one can be dark.
            if (luma(p) >= threshold) break;
            dark.push_back(p);
        }
        look.ink = {rgb_channel(dark, 0), rgb_channel(dark, 1), rgb_channel(dark, 2)};
    }

    const LetterHeights heights = letter_heights(text);
    // At least 1, since the stroke is divided by a height derived from it.
    const double h = px.y1 - px.y0 >= 2 ? static_cast<double>(px.y1 - px.y0) : 1.0;
    std::vector<std::int64_t> runs = dark_runs(picture, px, threshold);
    if (!runs.empty()) {
        std::sort(runs.begin(), runs.end());
        // The median run is measured against the box height per unit of letter height: at h = 50
        // with tall and descending letters, 50 / 1.25 = 40, so a run of 4 pixels gives 0.1.
        look.stroke = static_cast<double>(runs[runs.size() / 2]) / (h / (heights.tall + heights.descent));
    }

    const Band band{picture, px, threshold};
    // The caps are cut to whole pixels: h = 42 allows 25 columns sideways and 12 rows up or down.
    const auto side = static_cast<std::int64_t>(kSideReach * h);
    const auto vertical = static_cast<std::int64_t>(kVerticalReach * h);
    // Each walk starts one pixel outside the box, and dividing by the canvas scale turns its pixel
    // count into page units.
    look.left = static_cast<double>(band.columns(px.x0 - 1, -1, side)) / canvas.sx;
    look.right = static_cast<double>(band.columns(px.x1 + 1, 1, side)) / canvas.sx;
    look.top = static_cast<double>(band.rows(px.y0 - 1, -1, vertical)) / canvas.sy;
    look.bottom = static_cast<double>(band.rows(px.y1 + 1, 1, vertical)) / canvas.sy;
    return look;
}

}  // namespace velkora::scanedit
