/*
 * Builds the patch that removes a printed word from a scan. The word's look is measured first,
 * then its ink is searched for: found ink decides the rectangle to erase, and otherwise the padded
 * word box stands in. That rectangle, a darkness level and the paper colour go on to the patch
 * maker, and the result is carried from picture pixels back to page coordinates.
 */
#include "velkora-scanedit/word_erasing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-image/pixels.hpp"
#include "velkora-scanedit/word_look.hpp"

#include "pixel_span.hpp"

namespace velkora::scanedit {
namespace {

constexpr double kNoInkPad = 0.12;         // of the box height
constexpr std::int64_t kLowestPadded = 4;  // pixels: a lower box is padded as one this high

// Both edges belong to the rectangle, hence the + 1: x0 = 3 and x1 = 5 make three pixels.
std::int64_t width_of(const PixelRect& r) { return r.x1 - r.x0 + 1; }
std::int64_t height_of(const PixelRect& r) { return r.y1 - r.y0 + 1; }

}  // namespace

NeighbourLimits neighbour_limits(const ScanCanvas& canvas, const LineNeighbours& neighbours) {
    NeighbourLimits limits;
    // Both limits round towards the word: at sx = 2 a left neighbour ending at 10.3 gives 21, and
    // a right one starting at 20.3 gives 40.
    if (neighbours.left) limits.left = saturate_to_i64(std::ceil(neighbours.left->x1 * canvas.sx));
    if (neighbours.right) limits.right = saturate_to_i64(std::floor(neighbours.right->x0 * canvas.sx));
    return limits;
}

PaddedBox padded_word_box(const ScanCanvas& canvas, const pdf::PdfRect& word_box) {
    const PixelRect box = bounded(pixel_box(canvas, word_box));
    // A box height of 50 gives a pad of 6 pixels on each side.
    const std::int64_t h = std::max(box.y1 - box.y0, kLowestPadded);
    const std::int64_t pad = saturate_to_i64(std::round(kNoInkPad * static_cast<double>(h)));
    const PixelRect rect{std::max<std::int64_t>(box.x0 - pad, 0), std::max<std::int64_t>(box.y0 - pad, 0),
                         std::min<std::int64_t>(box.x1 + pad, static_cast<std::int64_t>(canvas.picture.width) - 1),
                         std::min<std::int64_t>(box.y1 + pad, static_cast<std::int64_t>(canvas.picture.height) - 1)};
    return {box, rect};
}

// Paper channels run 0..1 and the level 0..255, so white paper gives 230.
double dark_level_of(const RgbColor& paper) { return 255.0 * image::luma(paper.r, paper.g, paper.b) - 25.0; }

std::expected<ErasePatch, ScanEditError> erase_word_patch(const ScanPicture& picture, const pdf::PageEntry& page,
                                                          const pdf::PdfRect& word_box, std::string_view word_text,
                                                          const LineNeighbours& neighbours, const NoteSink& notes) {
    const WordLook look = measure_word_look(picture, page, word_box, word_text);
    const ScanCanvas canvas = make_scan_canvas(picture, page);

    PixelRect rect;
    pdf::PdfRect text_box;
    double dark_level = 0.0;
    if (const auto ink = measure_word_ink(canvas, word_box)) {
        rect = erase_rect_for_word(canvas, *ink, 0, neighbour_limits(canvas, neighbours));
        notes(fmt::format("стирание: чернила {}..{}×{}..{} px, порог {:.0f}, заплатка {}×{} px", ink->x0, ink->x1,
                          ink->y0, ink->y1, ink->threshold, width_of(rect), height_of(rect)));
        // The text box holds the ink alone, while the erased rectangle may differ from it.
        text_box = pixel_rect_to_page(canvas, {ink->x0, ink->y0, ink->x1, ink->y1});
        dark_level = ink->threshold;
    } else {
        const PaddedBox padded = padded_word_box(canvas, word_box);
        rect = padded.rect;
        notes(fmt::format("стирание: чернил в рамке {}×{} px не нашли, заплатка по рамке {}×{} px",
                          padded.box.x1 - padded.box.x0, padded.box.y1 - padded.box.y0, width_of(rect),
                          height_of(rect)));
        text_box = pixel_rect_to_page(canvas, rect);
        // With no ink there is no measured threshold, so the level is derived from the paper
        // colour.
        dark_level = dark_level_of(look.paper);
    }
    VELKORA_TRY(auto patch, make_clean_patch(canvas, rect, dark_level, look.paper));
    return ErasePatch{std::move(patch), pixel_rect_to_page(canvas, rect), text_box, look.paper};
}

}  // namespace velkora::scanedit
