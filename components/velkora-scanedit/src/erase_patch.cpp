/*
 * Works out which rectangle of a scan to cover when a word is replaced, and produces the JPEG of
 * paper to lay over it. The rectangle grows outward from the ink box: first a margin that stops at
 * ruled lines, then a faint halo, then a cut back towards the neighbours and the picture edge. The
 * patch tries three sources in turn: a block copied from nearby paper, a flat fill when too few
 * paper pixels were found, and a scattered texture made from those pixels. Rectangles here have
 * inclusive edges, so a width is x1 - x0 + 1. Nothing is kept between calls, and the texture seed
 * is fixed, so equal input gives equal patches.
 */
#include "velkora-scanedit/erase_patch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "velkora-image/codecs.hpp"
#include "velkora-image/pixels.hpp"

#include "dark_counts.hpp"
#include "pixel_span.hpp"

namespace velkora::scanedit {
namespace {

constexpr double kHaloBelowPaper = 10.0;  // the faint halo of letters
constexpr double kMargin = 0.12;          // of the ink height
constexpr double kHaloSteps = 0.3;        // of the ink height
constexpr int kGreyTolerance = 5;         // green within this of red and blue: a grey patch
// Fewer paper pixels than this give a flat fill. The check also keeps an empty list away from the
// modulus in texture_patch.
constexpr std::size_t kFewestTextureSamples = 32;
constexpr std::uint64_t kTextureSeed = 0x9E3779B97F4A7C15ULL;

std::int64_t round_half_away(double value) { return saturate_to_i64(std::round(value)); }

// The halo tests and rule tests of one ink box, with its pad O.
struct EraseFrame {
    ScanPicture picture;
    const InkBox& ink;
    // Height of the ink in pixels, at least 1. Rule tests look this far past both ends of the
    // span, so a line must run on beyond the word to count as a rule.
    std::int64_t pad = 1;

    std::int64_t dark_in_row(std::int64_t y, std::int64_t xa, std::int64_t xb, double level) const {
        return scanedit::dark_in_row(picture, y, xa, xb, level);
    }
    std::int64_t dark_in_column(std::int64_t x, std::int64_t ya, std::int64_t yb, double level) const {
        return scanedit::dark_in_column(picture, x, ya, yb, level);
    }
    bool row_is_rule(std::int64_t y, std::int64_t xa, std::int64_t xb) const {
        // With xa = 100, xb = 139 and pad = 20 the span is 80 pixels, so 64 dark ones make a rule.
        // Pixels off the picture count as not dark but stay in the span, which makes a rule harder
        // to reach at the border.
        const double span = static_cast<double>(xb - xa + 2 * pad + 1);
        return static_cast<double>(dark_in_row(y, xa - pad, xb + pad, ink.paper - kDarkBelowPaper)) >=
               kRuleShare * span;
    }
    bool column_is_rule(std::int64_t x, std::int64_t ya, std::int64_t yb) const {
        const double span = static_cast<double>(yb - ya + 2 * pad + 1);
        return static_cast<double>(dark_in_column(x, ya - pad, yb + pad, ink.paper - kDarkBelowPaper)) >=
               kRuleShare * span;
    }
    // Something faint to erase in the row, no real ink of another word, and no rule.
    bool halo_row(std::int64_t y, std::int64_t xa, std::int64_t xb) const {
        // The two levels enclose the halo. With paper 240 and threshold 180, a row whose darkest
        // pixel is 215 passes (below 230, not below 180), while one holding a 170 stops the
        // growth. An empty span fails before anything is counted.
        return xb >= xa && !row_is_rule(y, xa, xb) && dark_in_row(y, xa, xb, ink.paper - kHaloBelowPaper) > 0 &&
               dark_in_row(y, xa, xb, ink.threshold) == 0;
    }
    bool halo_column(std::int64_t x, std::int64_t ya, std::int64_t yb) const {
        return yb >= ya && !column_is_rule(x, ya, yb) && dark_in_column(x, ya, yb, ink.paper - kHaloBelowPaper) > 0 &&
               dark_in_column(x, ya, yb, ink.threshold) == 0;
    }
};

// The clean paper around `rect`: pixels with no dark pixel within two, beside the rectangle and
// just above and below it, in a fixed order.
std::vector<std::array<std::uint8_t, 3>> clean_samples(const ScanPicture& picture, const PixelRect& rect,
                                                       std::int64_t reach, double dark_level) {
    // The counted area is the sampled area plus two pixels on each side, because take() asks about
    // a 5 × 5 window: sampled rows reach y0 - 3 and y1 + 3, hence the 5.
    const DarkCounts dark(picture, {rect.y0 - 5, rect.y1 + 5}, {rect.x0 - reach - 2, rect.x1 + reach + 2}, dark_level);
    std::vector<std::array<std::uint8_t, 3>> samples;
    auto take = [&](std::int64_t x, std::int64_t y) {
        // The row ranges below are not clipped to the picture, and neither are the columns above
        // and below the rectangle, so the position must be checked before its pixel is read.
        if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(picture.width) ||
            y >= static_cast<std::int64_t>(picture.height))
            return;
        if (dark.count({x - 2, y - 2, x + 2, y + 2}) > 0) return;
        const std::uint8_t* p = picture.rgb(x, y);
        samples.push_back({p[0], p[1], p[2]});
    };
    const Span cols = clip_columns(picture, rect.x0 - reach, rect.x1 + reach);
    for (std::int64_t y = rect.y0 - 3; y <= rect.y1 + 3; ++y) {
        // The side strips leave out the column touching the rectangle and cover its rows plus
        // three above and below. The later loops take just the columns x0 .. x1, so no pixel is
        // sampled twice.
        for (std::int64_t x = std::max(cols.first, rect.x0 - reach); x <= std::min(cols.last, rect.x0 - 2); ++x)
            take(x, y);
        for (std::int64_t x = std::max(cols.first, rect.x1 + 2); x <= std::min(cols.last, rect.x1 + reach); ++x)
            take(x, y);
    }
    for (std::int64_t y = rect.y0 - 3; y <= rect.y0 - 1; ++y)
        for (std::int64_t x = rect.x0; x <= rect.x1; ++x) take(x, y);
    for (std::int64_t y = rect.y1 + 1; y <= rect.y1 + 3; ++y)
        for (std::int64_t x = rect.x0; x <= rect.x1; ++x) take(x, y);
    return samples;
}

double luma_of(const std::array<std::uint8_t, 3>& p) { return image::luma<double>(p[0], p[1], p[2]); }

// The level a copied block must stay above: the paper's median luma less 18 (samples darker than
// the median by 12 no longer count as paper), never below the dark level.
double block_level(std::vector<std::array<std::uint8_t, 3>>& samples, double dark_level) {
    // Without samples the paper's luma is unknown, so a fixed level stands in for the median.
    if (samples.empty()) return std::max(237.0, dark_level);
    std::vector<double> lumas;
    for (const auto& s : samples) lumas.push_back(luma_of(s));
    std::sort(lumas.begin(), lumas.end());
    const double median = lumas[lumas.size() / 2];
    // This shortens the caller's list too, so the texture later draws from the trimmed samples.
    // With a median of 240, samples below 228 go and the level becomes 222, unless the dark level
    // is higher. The median itself stays, so the list cannot become empty here.
    std::erase_if(samples, [&](const auto& s) { return luma_of(s) < median - 12; });
    return std::max(median - 18, dark_level);
}

image::Picture rgb_patch(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> samples) {
    return {w, h, image::PictureLayout::Rgb, std::move(samples)};
}

// (x, y) is the top left corner. Pixels are read without a bounds check, so the whole block must
// lie inside the picture, which find_clean_block ensures for the corners it returns.
image::Picture copy_block(const ScanPicture& picture, std::int64_t x, std::int64_t y, std::uint32_t w,
                          std::uint32_t h) {
    image::Picture patch = rgb_patch(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3));
    std::uint8_t* out = patch.samples.data();
    for (std::uint32_t row = 0; row < h; ++row)
        for (std::uint32_t column = 0; column < w; ++column, out += 3)
            std::memcpy(out, picture.rgb(x + column, y + row), 3);
    return patch;
}

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. The fraction is dropped: 0.5 gives 127.5 and then 127.
std::uint8_t channel_of(double c) { return static_cast<std::uint8_t>(std::min(std::max(255.0 * c, 0.0), 255.0)); }

image::Picture plain_patch(std::uint32_t w, std::uint32_t h, const RgbColor& fill) {
    image::Picture patch = rgb_patch(w, h, {});
    patch.samples.reserve(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
        patch.samples.insert(patch.samples.end(), {channel_of(fill.r), channel_of(fill.g), channel_of(fill.b)});
    return patch;
}

// Paper samples scattered by a xorshift seeded from the rectangle's corner, then smoothed by
// the mean of each pixel's 3 × 3 neighbourhood inside the patch.
image::Picture texture_patch(const PixelRect& rect, std::uint32_t w, std::uint32_t h,
                             const std::vector<std::array<std::uint8_t, 3>>& samples) {
    // Seeding from the corner gives patches at different places different patterns, while a
    // repeated run on the same rectangle repeats its pattern.
    std::uint64_t state = (static_cast<std::uint64_t>(rect.x0) << 32) ^ static_cast<std::uint64_t>(rect.y0) ^
                          kTextureSeed;
    std::vector<std::uint8_t> scattered;
    scattered.reserve(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const auto& s = samples[state % samples.size()];
        scattered.insert(scattered.end(), s.begin(), s.end());
    }
    // The mean is written to a second buffer. Smoothing in place would feed pixels already
    // averaged into the means of later ones.
    image::Picture patch = rgb_patch(w, h, std::vector<std::uint8_t>(scattered.size()));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // n counts the neighbours inside the patch: 9 in the interior, and in a patch at
                // least two pixels each way 6 along an edge and 4 in a corner. Dividing by it, not
                // by 9, keeps the borders from turning darker.
                unsigned sum = 0, n = 0;
                for (std::int64_t j = std::max<std::int64_t>(y - 1, 0); j <= std::min<std::int64_t>(y + 1, h - 1); ++j)
                    for (std::int64_t i = std::max<std::int64_t>(x - 1, 0); i <= std::min<std::int64_t>(x + 1, w - 1);
                         ++i, ++n)
                        sum += scattered[static_cast<std::size_t>(j * w + i) * 3 + c];
                patch.samples[static_cast<std::size_t>(y * w + x) * 3 + c] = static_cast<std::uint8_t>(sum / n);
            }
    return patch;
}

}  // namespace

// Rows are settled before columns in both stages, because the column tests run over top .. bottom.
// Neighbour limits come after the growth, so they have the last word over margin and halo, and
// clipping to the picture comes at the end.
PixelRect erase_rect_for_word(const ScanCanvas& canvas, const InkBox& ink, std::int64_t new_width,
                              const NeighbourLimits& limits) {
    const EraseFrame frame{canvas.picture, ink, std::max<std::int64_t>(ink.y1 - ink.y0 + 1, 1)};
    const std::int64_t pad = frame.pad;
    // The margin is 12 % of the ink height but at least 2 pixels: a height of 30 gives 4, a height
    // of 10 would give 1 and is raised to 2.
    const std::int64_t u = std::max<std::int64_t>(round_half_away(kMargin * static_cast<double>(pad)), 2);
    const std::int64_t o = ink.x0 - u;
    // The right edge must cover the wider of the old ink and the new word, both starting at
    // ink.x0. With ink 100 .. 149, a new width of 70 and a margin of 4 it is max(149, 169) + 4 =
    // 173.
    const std::int64_t v = std::max(ink.x1, ink.x0 + new_width - 1) + u;

    std::int64_t top = ink.y0;
    while (top > ink.y0 - u && !frame.row_is_rule(top - 1, o, v)) --top;
    // The full margin holds unless a rule lies inside it; then the rectangle ends on the row
    // before the first rule, which may be the last ink row itself.
    std::int64_t bottom = ink.y1 + u;
    for (std::int64_t k = ink.y1 + 1; k <= ink.y1 + u; ++k)
        if (frame.row_is_rule(k, o, v)) {
            bottom = k - 1;
            break;
        }
    std::int64_t left = ink.x0;
    while (left > o && !frame.column_is_rule(left - 1, top, bottom)) --left;
    // The search begins right after the old ink and not at the new word's end, so a vertical rule
    // between the two also stops the rectangle.
    std::int64_t right = v;
    for (std::int64_t i = ink.x1 + 1; i <= v; ++i)
        if (frame.column_is_rule(i, top, bottom)) {
            right = i - 1;
            break;
        }

    // Up to 30 % of the ink height, at least 2: a height of 30 allows 9 further rows or columns
    // per side. Each side stops at its first line that fails the halo test, so a blank line ends
    // the growth.
    const std::int64_t steps = std::max<std::int64_t>(round_half_away(kHaloSteps * static_cast<double>(pad)), 2);
    for (std::int64_t s = 0; s < steps && frame.halo_row(top - 1, left, right); ++s) --top;
    for (std::int64_t s = 0; s < steps && frame.halo_row(bottom + 1, left, right); ++s) ++bottom;
    for (std::int64_t s = 0; s < steps && frame.halo_column(left - 1, top, bottom); ++s) --left;
    for (std::int64_t s = 0; s < steps && frame.halo_column(right + 1, top, bottom); ++s) ++right;

    // The edge may go no further than about the middle of the gap. With a limit of 80 and ink from
    // 101 the left edge is at least 80 + 10 + 1 = 91. The integer division keeps this at or before
    // ink.x0 even for a gap of one pixel, so old ink is not uncovered. A limit that reaches into
    // the ink is ignored.
    if (limits.left && *limits.left < ink.x0) left = std::max(left, *limits.left + (ink.x0 - *limits.left) / 2 + 1);
    if (limits.right && *limits.right > ink.x1)
        right = std::min(right, *limits.right - (*limits.right - ink.x1) / 2 - 1);

    PixelRect rect;
    rect.x0 = std::max<std::int64_t>(left, 0);
    rect.y0 = std::max<std::int64_t>(top, 0);
    // Taking the maximum with x0 after the clip keeps at least one column even when the ink lies
    // beyond the picture's right edge; the rows below do the same.
    rect.x1 = std::max(std::min<std::int64_t>(right, static_cast<std::int64_t>(canvas.picture.width) - 1), rect.x0);
    rect.y1 = std::max(std::min<std::int64_t>(bottom, static_cast<std::int64_t>(canvas.picture.height) - 1), rect.y0);
    return rect;
}

std::optional<std::pair<std::int64_t, std::int64_t>> find_clean_block(const ScanCanvas& canvas, const PixelRect& rect,
                                                                      double level) {
    const ScanPicture& picture = canvas.picture;
    // These are the width and height less one, the distance between the inclusive edges, which is
    // why w + 1 and h + 1 appear below.
    const std::int64_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    std::vector<std::int64_t> offsets{0};
    // Vertical shifts come in pairs, nearest first: a rectangle 10 rows high tries 0, 2, -2, 4,
    // -4. One under 4 rows high is tried on its own rows alone.
    if (h + 1 >= 4)
        for (std::int64_t t = 2; t <= (h + 1) / 2; t += 2) offsets.insert(offsets.end(), {t, -t});
    const std::int64_t farthest = std::max<std::int64_t>(4 * (w + 1), 40);
    const std::int64_t reach = offsets.back() < 0 ? -offsets.back() : offsets.back();
    // This area must contain every rectangle tested below: the largest shift plus a 2-pixel border
    // in rows, and the farthest block plus its border in columns.
    const DarkCounts dark(picture, {rect.y0 - reach - 2, rect.y1 + reach + 2},
                          {rect.x0 - w - 6 - farthest, rect.x1 + w + 5 + farthest}, level);
    auto clean = [&](const PixelRect& tested) {
        // A block must fit in the picture with its border, since copy_block reads its pixels
        // directly.
        const bool inside = tested.x0 >= 0 && tested.y0 >= 0 && tested.x1 < static_cast<std::int64_t>(picture.width) &&
                            tested.y1 < static_cast<std::int64_t>(picture.height);
        return inside && dark.count(tested) == 0;
    };
    // Nearer blocks win, because the distance is the outer loop; at equal distance and shift the
    // right side goes before the left.
    for (std::int64_t d = 0; d <= farthest; d += 3)
        for (const std::int64_t t : offsets) {
            const std::int64_t top = rect.y0 + t;
            // The tested rectangle is the block plus 2 pixels all round. For columns 100 .. 139
            // and d = 0 it spans 140 .. 183, and the block returned starts at 142 and ends at 181.
            if (clean({rect.x1 + 1 + d, top - 2, rect.x1 + w + 5 + d, top + h + 2}))
                return std::pair{rect.x1 + 3 + d, top};
            if (clean({rect.x0 - w - 6 - d, top - 2, rect.x0 - 2 - d, top + h + 2}))
                return std::pair{rect.x0 - w - 4 - d, top};
        }
    return std::nullopt;
}

std::expected<pdf::JpegImage, ScanEditError> make_clean_patch(const ScanCanvas& canvas, const PixelRect& rect,
                                                              double dark_level, const RgbColor& fill) {
    const ScanPicture& picture = canvas.picture;
    const auto w = static_cast<std::uint32_t>(std::max<std::int64_t>(rect.x1 - rect.x0 + 1, 1));
    const auto h = static_cast<std::uint32_t>(std::max<std::int64_t>(rect.y1 - rect.y0 + 1, 1));
    const std::int64_t reach = std::max<std::int64_t>(3 * static_cast<std::int64_t>(w), 20);
    auto samples = clean_samples(picture, rect, reach, dark_level);
    // Must run before the sample count is checked and the texture is made, because it drops the
    // darker samples from the list.
    const double level = block_level(samples, dark_level);
    if (const auto corner = find_clean_block(canvas, rect, level))
        return encode_patch_jpeg(copy_block(picture, corner->first, corner->second, w, h));
    if (samples.size() < kFewestTextureSamples) return encode_patch_jpeg(plain_patch(w, h, fill));
    return encode_patch_jpeg(texture_patch(rect, w, h, samples));
}

std::expected<pdf::JpegImage, ScanEditError> encode_patch_jpeg(const image::PictureView& patch) {
    const std::span<const std::uint8_t> rgb = patch.samples;
    bool grey = true;
    // One coloured pixel ends the loop. Green is compared with red and with blue but those two not
    // with each other, so 200, 204, 208 still counts as grey.
    for (std::size_t i = 0; grey && i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        grey = std::abs(g - r) <= kGreyTolerance && std::abs(g - b) <= kGreyTolerance;
    }
    image::Picture grey_patch{patch.width, patch.height, image::PictureLayout::Grey, {}};
    if (grey) {
        grey_patch.samples.reserve(rgb.size() / 3);
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            grey_patch.samples.push_back(
                static_cast<std::uint8_t>(std::lround(std::min(255.0, luma_of({rgb[i], rgb[i + 1], rgb[i + 2]})))));
    }
    // The encoder gets a view, so grey_patch has to outlive this call; it is declared outside the
    // branch that fills it.
    auto jpeg = image::encode_jpeg(grey ? image::PictureView(grey_patch) : patch, kPatchJpegQuality);
    if (!jpeg) return std::unexpected(ScanEditError{ScanEditErrorKind::PatchNotEncoded, jpeg.error().text});
    return pdf::JpegImage{std::move(*jpeg), patch.width, patch.height, grey};
}

}  // namespace velkora::scanedit
