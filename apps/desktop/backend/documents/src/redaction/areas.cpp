/*
 * Turns areas marked on the shown page into rectangles in PDF page coordinates, and applies such
 * rectangles to words and to pixels. The mapping comes first: the word and pixel functions expect
 * the page space that kept_areas returns, where y grows upwards. Words are judged by the centre of
 * their box, while pixel bounds are rounded outwards. No state is kept between calls.
 */
#include "velkora-documents/redaction/areas.hpp"

#include <algorithm>
#include <cmath>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora {
namespace {

// A pixel bound: the fraction of the side, scaled and clamped in floating point first, so that
// an area far outside the page cannot overflow the conversion.
std::size_t pixel_bound(double fraction, std::uint32_t side, bool upper) {
    // A lower bound rounds down and an upper one up, so partly covered pixels count as covered:
    // 0.251 to 0.258 of 1000 pixels stays 251 to 258, while on 100 pixels it becomes 25 to 26.
    // NaN, which a box without width can produce, becomes 0, since clamp would let it through.
    const double scaled = fraction * side;
    const double whole = upper ? std::ceil(scaled) : std::floor(scaled);
    return static_cast<std::size_t>(std::clamp(std::isnan(whole) ? 0.0 : whole, 0.0, static_cast<double>(side)));
}

}  // namespace

std::vector<pdf::PdfRect> kept_areas(const pdf::PageEntry& page, const std::vector<ViewArea>& areas) {
    std::vector<pdf::PdfRect> kept;
    const pdf::PdfRect& media = page.media_box;
    for (const auto& [x, y, w, h] : areas) {
        // An area may have a negative width or height; the corners are sorted, so x 10 with w -4
        // covers 6 to 10.
        const pdf::PdfRect shown{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
        const pdf::PdfRect mapped = pdf::view_box_to_page(page, shown);
        const pdf::PdfRect area{std::max(mapped.x0, media.x0), std::max(mapped.y0, media.y0),
                                std::min(mapped.x1, media.x1), std::min(mapped.y1, media.y1)};
        // An area wholly outside the media box has a negative side after the cut and is dropped
        // here together with the too thin ones. The result can thus be shorter than `areas`, or
        // empty.
        if (area.x1 - area.x0 > kThinnestArea && area.y1 - area.y0 > kThinnestArea) kept.push_back(area);
    }
    return kept;
}

bool inside_any(const std::vector<pdf::PdfRect>& areas, double x, double y) {
    // Edges belong to the area, so a point exactly on the border is inside.
    return std::any_of(areas.begin(), areas.end(),
                       [x, y](const pdf::PdfRect& a) { return a.x0 <= x && x <= a.x1 && a.y0 <= y && y <= a.y1; });
}

// Words are emptied, not removed, so the others keep their places in the list. Words already empty
// aren't counted, and a second run with the same areas returns 0.
std::size_t empty_words_in_areas(std::vector<RecognizedWord>& words, const std::vector<pdf::PdfRect>& areas) {
    std::size_t emptied = 0;
    for (RecognizedWord& word : words) {
        if (word.text.empty() || !inside_any(areas, (word.x0 + word.x1) / 2, (word.y0 + word.y1) / 2)) continue;
        word.text.clear();
        ++emptied;
    }
    return emptied;
}

std::vector<pdf::TextLayerWord> filter_words_outside_areas(const std::vector<pdf::PdfWord>& words,
                                                           const std::vector<pdf::PdfRect>& areas) {
    std::vector<pdf::TextLayerWord> kept;
    for (const pdf::PdfWord& word : words) {
        const pdf::Box& b = word.bbox;
        // Visible words are dropped wherever they stand; only invisible ones with their centre
        // outside the areas go into the new layer.
        if (!word.invisible || inside_any(areas, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2)) continue;
        kept.push_back({word.text, b.x0, b.y0, b.x1, b.y1, 0.0});
    }
    return kept;
}

// Expects an upright raster that shows exactly `box`, with three bytes per pixel.
void blacken_areas(PageRaster& raster, const pdf::PdfRect& box, const std::vector<pdf::PdfRect>& areas) {
    const double width = box.x1 - box.x0, height = box.y1 - box.y0;
    for (const pdf::PdfRect& area : areas) {
        const std::size_t x0 = pixel_bound((area.x0 - box.x0) / width, raster.width, false);
        const std::size_t x1 = pixel_bound((area.x1 - box.x0) / width, raster.width, true);
        // Rows run downwards while page y runs upwards, so the top edge y1 gives the first row.
        // For a box from 0 to 800 and 1600 rows, an area from y 700 to 750 covers rows 100 to 199.
        const std::size_t y0 = pixel_bound((box.y1 - area.y1) / height, raster.height, false);
        const std::size_t y1 = pixel_bound((box.y1 - area.y0) / height, raster.height, true);
        // An area outside the box is clamped to an empty span and has nothing to paint.
        if (x0 >= x1 || y0 >= y1) continue;
        for (std::size_t y = y0; y < y1; ++y) {
            auto row = raster.samples.begin() + static_cast<std::ptrdiff_t>((y * raster.width + x0) * 3);
            std::fill(row, row + static_cast<std::ptrdiff_t>((x1 - x0) * 3), std::uint8_t{0});
        }
    }
}

}  // namespace velkora
