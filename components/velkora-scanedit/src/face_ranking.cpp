/*
 * Scores how closely the faces of a set resemble the ink of a scanned word. The ink box becomes a
 * mask of dark pixels; then the old text is drawn in a face at the size that matches the ink's
 * core height, its strokes are thickened or thinned towards the ink's density, and the two bitmaps
 * are laid over each other on the baseline. The score is the shared area divided by the joint
 * area, from 0 to 1. Masks and bitmaps are row by row with non-zero meaning set, which the
 * counting and overlap code relies on.
 */
#include "velkora-scanedit/face_ranking.hpp"

#include <algorithm>
#include <cmath>

#include "velkora-text/text.hpp"

namespace velkora::scanedit {
namespace {

using pdf::FontFace;
using pdf::FontSet;

constexpr double kThinnerThanInk = 0.85;  // of the ink density: thicken the print
constexpr double kHeavierThanInk = 1.2;   // of the ink density: thin the print
constexpr int kMostAdjustments = 2;

bool has_lower_case(std::string_view text) {
    // next_code_point moves `at` forward, so the loop has no step of its own.
    for (std::size_t at = 0; at < text.size();) {
        if (text::is_lower_case_letter(text::next_code_point(text, at))) return true;
    }
    return false;
}

std::int64_t set_pixels(const std::vector<std::uint8_t>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; });
}

// The share of set pixels in the bitmap rows first .. first + rows − 1 (rows beyond the bitmap
// count as unset).
double row_density(const pdf::TextRunBitmap& bitmap, std::int64_t first, std::int64_t rows) {
    std::int64_t set = 0;
    const std::int64_t w = bitmap.width;
    for (std::int64_t q = std::max<std::int64_t>(first, 0); q < std::min<std::int64_t>(first + rows, bitmap.height);
         ++q)
        set += std::count_if(bitmap.pixels.begin() + q * w, bitmap.pixels.begin() + (q + 1) * w,
                             [](std::uint8_t p) { return p != 0; });
    // The divisor counts the requested rows even where they lie outside the bitmap, so a print
    // that does not fill the ink's rows comes out as less dense.
    return static_cast<double>(set) / static_cast<double>(std::max<std::int64_t>(w * rows, 1));
}

// The overlap of the mask and the bitmap, the mask's baseline row meeting the bitmap's row
// above its baseline moved by `shift`; the bitmap stretched to the mask's width.
struct Overlap {
    std::int64_t intersection = 0;
    std::int64_t united = 0;
    double score() const {
        // Two blank shapes have no joint area; they score 0 and avoid a division by zero.
        return united == 0 ? 0.0 : std::max(0.0, static_cast<double>(intersection) / static_cast<double>(united));
    }
};

Overlap overlap(const InkMask& mask, const pdf::TextRunBitmap& bitmap, std::int64_t base) {
    Overlap o;
    const std::int64_t wb = bitmap.width, hb = bitmap.height;
    for (std::int64_t r = 0; r < mask.height; ++r) {
        const std::uint8_t* row = &mask.pixels[static_cast<std::size_t>(r * mask.width)];
        const std::int64_t q = r + base;
        if (q < 0 || q >= hb) {
            // Ink above or below the drawn text adds to the joint area alone and so lowers the
            // score. Counting the value 1 works because ink_mask writes just 0 and 1. Bitmap rows
            // outside the mask are not visited and cost nothing.
            o.united += std::count(row, row + mask.width, std::uint8_t{1});
            continue;
        }
        for (std::int64_t c = 0; c < mask.width; ++c) {
            // Samples at the middle of the mask column: with a mask 10 wide and a bitmap 20 wide,
            // column 0 reads 1 and column 9 reads 19. The minimum guards the last column against
            // rounding.
            const auto p = std::min(static_cast<std::int64_t>((static_cast<double>(c) + 0.5) * static_cast<double>(wb) /
                                                              static_cast<double>(mask.width)),
                                    wb - 1);
            const bool m = row[c] != 0;
            const bool v = bitmap.pixels[static_cast<std::size_t>(q * wb + p)] != 0;
            o.intersection += m && v;
            o.united += m || v;
        }
    }
    return o;
}

// The bitmap without its blank columns at the left and right: the side bearings of the first and
// last glyph, which the ink box does not have.
pdf::TextRunBitmap inked_columns(const pdf::TextRunBitmap& drawn) {
    const std::int64_t w = drawn.width, h = drawn.height;
    std::int64_t left = w, right = -1;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (drawn.pixels[static_cast<std::size_t>(y * w + x)] != 0)
                left = std::min(left, x), right = std::max(right, x);
    // A bitmap with nothing set has no columns to keep and is returned whole. Otherwise just the
    // width changes, so the baseline row stays valid.
    if (right < left) return drawn;
    pdf::TextRunBitmap cropped{{}, static_cast<std::uint32_t>(right - left + 1), drawn.height, drawn.baseline};
    for (std::int64_t y = 0; y < h; ++y)
        cropped.pixels.insert(cropped.pixels.end(), drawn.pixels.begin() + y * w + left,
                              drawn.pixels.begin() + y * w + right + 1);
    return cropped;
}

double face_score(const InkMask& mask, double density, const pdf::TextRunBitmap& drawn, const InkBox& ink) {
    pdf::TextRunBitmap bitmap = inked_columns(drawn);
    // How much wider the print is than the ink. The density is divided by it: a print 60 wide over
    // ink 50 wide gives 1.2, so a density of 0.30 is compared as 0.25.
    const double s = std::max(static_cast<double>(bitmap.width) / static_cast<double>(mask.width), 0.000001);
    // The bitmap row that meets mask row 0. With baseline 30, ink from row 100 and core bottom 119
    // it is 30 - 1 - 19 = 10, which puts the core's last row, mask row 19, on bitmap row 29, just
    // above the baseline.
    const std::int64_t base = static_cast<std::int64_t>(bitmap.baseline) - 1 - (ink.core_bottom - ink.y0);
    // The density is measured again after each change, so a second step happens only if the first
    // left the print outside the band.
    for (int i = 0; i < kMostAdjustments; ++i) {
        // The print's density over the rows the ink spans, as the ink's is: over the whole bitmap
        // the empty ascender and descender rows of lower-case words would always thicken it.
        const double d = row_density(bitmap, base, mask.height) / s;
        if (d < kThinnerThanInk * density) {
            bitmap = adjust_stroke_3x3(bitmap, true);
        } else if (d > kHeavierThanInk * density) {
            bitmap = adjust_stroke_3x3(bitmap, false);
        } else {
            break;
        }
    }
    // The best of three positions, one row up, level and one row down, is kept, so a baseline
    // measured one row off does not spoil the score.
    double best = overlap(mask, bitmap, base - 1).score();
    for (const std::int64_t shift : {0, 1}) {
        const Overlap o = overlap(mask, bitmap, base + shift);
        if (o.united != 0 && o.score() > best) best = o.score();
    }
    return best;
}

}  // namespace

InkMask ink_mask(const ScanCanvas& canvas, const InkBox& ink) {
    // Box edges are inclusive. An inverted box gives a size of 0, which rank_faces_by_ink checks
    // before dividing by the area.
    InkMask mask{std::max<std::int64_t>(ink.x1 - ink.x0 + 1, 0), std::max<std::int64_t>(ink.y1 - ink.y0 + 1, 0), {}};
    mask.pixels.reserve(static_cast<std::size_t>(mask.width * mask.height));
    for (std::int64_t r = 0; r < mask.height; ++r)
        for (std::int64_t c = 0; c < mask.width; ++c)
            mask.pixels.push_back(pixel_luma(canvas.picture, ink.x0 + c, ink.y0 + r) < ink.threshold ? 1 : 0);
    return mask;
}

pdf::TextRunBitmap adjust_stroke_3x3(const pdf::TextRunBitmap& bitmap, bool thicken) {
    // The 3 × 3 square taken apart: three pixels along each row, then three of those down each
    // column. Outside the bitmap counts as unset, so a thinned border pixel is never set.
    const std::int64_t w = bitmap.width, h = bitmap.height;
    const auto triple = [thicken](bool first, bool middle, bool last) {
        return thicken ? first || middle || last : first && middle && last;
    };
    // The first pass goes to its own buffer because the second needs the unmodified results of the
    // rows above and below. Thickening turns one pixel into a 3 × 3 square; thinning turns such a
    // square back into its middle pixel.
    std::vector<std::uint8_t> across(bitmap.pixels.size());
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = bitmap.pixels.data() + y * w;
        for (std::int64_t x = 0; x < w; ++x)
            across[static_cast<std::size_t>(y * w + x)] = triple(x > 0 && row[x - 1] != 0, row[x] != 0,
                                                                 x + 1 < w && row[x + 1] != 0);
    }
    // Size and baseline are kept, so strokes thickened at the border are cut off there, and rows
    // still line up with the ink.
    pdf::TextRunBitmap out{std::vector<std::uint8_t>(bitmap.pixels.size()), bitmap.width, bitmap.height,
                           bitmap.baseline};
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * w + x);
            const bool set = triple(y > 0 && across[at - static_cast<std::size_t>(w)] != 0, across[at] != 0,
                                    y + 1 < h && across[at + static_cast<std::size_t>(w)] != 0);
            out.pixels[at] = set ? 255 : 0;
        }
    return out;
}

// The size is the one at which the face's x-height, or its capital height if the old text has no
// lower-case letter, equals the height of the ink's core. A core of 25 rows at sy = 2.5 with an
// x-height of 500 in 1000 units gives 25 / 2.5 / 0.5 = 20. The descent is the ink below the core
// in the same page units.
FittedSize fit_font_size(const FontFace& face, const InkBox& ink, std::string_view old_text, double sy) {
    const pdf::FaceMetrics& m = face.metrics;
    const double cap = m.cap_height ? *m.cap_height : m.ascender;
    // A face without an x-height gets half its ascender, cut to a whole number: 901 gives 450.
    const double xh = m.x_height ? *m.x_height : std::trunc(std::clamp(0.5 * m.ascender, -32768.0, 32767.0));
    const double metric = has_lower_case(old_text) ? xh : cap;
    const double units = m.units_per_em < 2 ? 1.0 : m.units_per_em;
    // The lower bound keeps a tiny, zero or negative metric from producing a huge, infinite or
    // negative size.
    const double ratio = std::max(metric / units, 0.25);
    const double core = static_cast<double>(std::max<std::int64_t>(ink.core_bottom - ink.core_top + 1, 1));
    return {core / sy / ratio, static_cast<double>(std::max<std::int64_t>(ink.y1 - ink.core_bottom, 0)) / sy};
}

std::vector<FaceScore> rank_faces_by_ink(const FontSet& set, const ScanCanvas& canvas, const InkBox& ink,
                                         std::string_view old_text, WeightFilter filter) {
    std::vector<FaceScore> scores;
    const InkMask mask = ink_mask(canvas, ink);
    // Leaves before the density is computed, since an empty mask would divide by zero. Callers get
    // an empty ranking, not an error.
    if (old_text.empty() || mask.width == 0 || mask.height == 0) return scores;
    const double density = static_cast<double>(set_pixels(mask.pixels)) / static_cast<double>(mask.width * mask.height);
    for (const FontFace& face : set.faces) {
        if (filter != WeightFilter::All && face.bold != (filter == WeightFilter::Bold)) continue;
        // The size is fitted per face, because faces with different x-heights need different sizes
        // to reach the same core height.
        const double size = fit_font_size(face, ink, old_text, canvas.sy).size;
        const auto bitmap = pdf::rasterize_text_run(face, old_text, size, canvas.sy, 1.0);
        // A face that cannot draw the text, or draws nothing, is left out of the ranking instead
        // of scoring 0.
        if (!bitmap || bitmap->width == 0) continue;
        scores.push_back({face.key, face_score(mask, density, *bitmap, ink)});
    }
    // A stable sort leaves faces with equal scores in the order of the set, so the choice does not
    // vary between runs.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const FaceScore& a, const FaceScore& b) { return a.score > b.score; });
    return scores;
}

}  // namespace velkora::scanedit
