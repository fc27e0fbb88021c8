#include "velkora-scanedit/scan_window.hpp"

#include <algorithm>

#include "pixel_span.hpp"

namespace velkora::scanedit {
namespace {

// Rows read beyond the word's pixel box B (h its height, at least 1), step by step:
//  - the look: B widened by the 3-row paper ring, then up to 0.3 h rows of reach;
//  - the ink: ruled lines looked for h / 2 rows beyond B, so the ink lies there, at most 2 h + 1
//    rows high (p); the column tests read h rows beyond the ink;
//  - the erase rectangle: the ink grown by a margin and halo of at most 0.42 p + 4 rows, its
//    ruled-line tests reading p + 1 rows beyond that: at most 3.34 h + 7 rows beyond B;
//  - the patch: a clean block looked for up to half the rectangle's height + 2 rows beyond it,
//    clean samples 5 rows beyond it: at most 3.2 h + 12 rows beyond B.
// 4 h + 16 covers them all.
constexpr std::int64_t kReachPerHeight = 4;
constexpr std::int64_t kReachRows = 16;

}  // namespace

PixelRect scan_word_window(std::uint32_t width, std::uint32_t height, const pdf::PageEntry& page,
                           const pdf::PdfRect& word_box) {
    const ScanCanvas canvas = make_scan_canvas(ScanPicture(image::PictureView(), width, height, 0, 0), page);
    const PixelRect box = bounded(pixel_box(canvas, word_box));
    const std::int64_t first = std::min(box.y0, box.y1), last = std::max(box.y0, box.y1);
    const std::int64_t reach = kReachPerHeight * std::max<std::int64_t>(last - first, 1) + kReachRows;
    const Span rows = clip_span(first - reach, last + reach, height);
    return {0, rows.first, static_cast<std::int64_t>(width) - 1, rows.last};
}

}  // namespace velkora::scanedit
