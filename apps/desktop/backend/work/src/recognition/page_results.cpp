/*
 * Converts recognition results from raster pixels, where y grows downwards, into PDF page
 * coordinates, where y grows upwards. Words become one flat list, and lines refer to them by
 * index, so both must be built from the same OCR lines in the same order. Words that lie over the
 * page's own text can be dropped afterwards, which renumbers the indexes in the lines. Layout
 * regions give lines their roles and decide which ruled lines are kept.
 */
#include "velkora-work/recognition/page_results.hpp"

#include <algorithm>
#include <map>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora {
namespace {

LineRole role_of(ocr::LayoutKind kind) {
    switch (kind) {
        case ocr::LayoutKind::DocumentTitle: return LineRole::Title;
        case ocr::LayoutKind::Heading: return LineRole::Heading;
        case ocr::LayoutKind::Figure: return LineRole::Figure;
        case ocr::LayoutKind::Seal: return LineRole::Seal;
        // Every other kind of region, tables included, counts as body text.
        default: return LineRole::Body;
    }
}

bool inside(double x, double y, const pdf::PdfRect& r, double margin) {
    return x >= r.x0 - margin && x <= r.x1 + margin && y >= r.y0 - margin && y <= r.y1 + margin;
}

}  // namespace

std::vector<RecognizedWord> ocr_words_to_text_layer(const std::vector<OcrLine>& lines, double sx, double sy,
                                                    double displayed_height, const pdf::PageEntry& page) {
    std::vector<RecognizedWord> out;
    for (const OcrLine& line : lines) {
        for (const OcrWord& word : line.words) {
            // The scales turn pixels into displayed units, and the subtraction flips y. With sy
            // 0.5 and a height of 800, a word from y 100 to 140 gets edges at 750 and 730.
            const double px = word.x0 * sx, py = displayed_height - word.y1 * sy;
            const double qx = word.x1 * sx, qy = displayed_height - word.y0 * sy;
            const pdf::PdfRect shown{std::min(px, qx), std::min(py, qy), std::max(px, qx), std::max(py, qy)};
            // Up to here the box is in the page as displayed; this step brings it into the page's
            // own coordinates, which differ when the page is rotated.
            const pdf::PdfRect box = pdf::view_box_to_page(page, shown);
            // The word's angle is taken off the page rotation: on a page rotated by 90, a word at
            // angle 0 gets 90 and one at angle 90 gets 0.
            out.push_back(RecognizedWord{word.text, box.x0, box.y0, box.x1, box.y1,
                                         static_cast<double>(page.rotate) - word.angle, std::nullopt});
        }
    }
    return out;
}

ocr::LayoutRegion region_from_turn(ocr::LayoutRegion region, std::uint16_t turn, std::uint32_t width,
                                   std::uint32_t height) {
    // The width and height tell box_from_turn the raster size it needs to undo the turn; the
    // region's other fields pass through unchanged.
    const ocr::PixelBox back = ocr::box_from_turn({region.x0, region.y0, region.x1, region.y1}, turn, width, height);
    region.x0 = back.x0, region.y0 = back.y0, region.x1 = back.x1, region.y1 = back.y1;
    return region;
}

std::vector<pdf::PdfRect> rules_on_page(const std::vector<ocr::RuleLine>& lines,
                                        const std::vector<ocr::LayoutRegion>& regions, std::uint32_t raster_width,
                                        double sx, double sy, double page_height) {
    std::vector<const ocr::LayoutRegion*> tables;
    for (const auto& region : regions)
        if (region.kind == ocr::LayoutKind::Table) tables.push_back(&region);
    // The margin is 2% of the raster width, 40 pixels for a raster 2000 wide, so a table's border
    // lines still count when they fall slightly outside its region.
    const double m = 0.02 * raster_width;
    std::vector<pdf::PdfRect> out;
    for (const ocr::RuleLine& line : lines) {
        const double cx = (line.x0 + line.x1) / 2.0, cy = (line.y0 + line.y1) / 2.0;
        // If no table was found, every line is kept. Otherwise the midpoint of a line must lie in
        // or near some table.
        const bool kept = tables.empty() || std::ranges::any_of(tables, [&](const ocr::LayoutRegion* t) {
                              return inside(cx, cy, pdf::PdfRect{t->x0, t->y0, t->x1, t->y1}, m);
                          });
        if (!kept) continue;
        const double min_x = std::min(line.x0, line.x1), max_x = std::max(line.x0, line.x1);
        const double min_y = std::min(line.y0, line.y1), max_y = std::max(line.y0, line.y1);
        // The flip swaps top and bottom: the larger pixel y gives the lower edge of the box.
        out.push_back({min_x * sx, page_height - max_y * sy, max_x * sx, page_height - min_y * sy});
    }
    return out;
}

std::vector<RecognizedLine> recognized_lines(const std::vector<OcrLine>& lines,
                                             const std::vector<ocr::LayoutRegion>& regions) {
    std::vector<RecognizedLine> out;
    std::uint64_t next_word = 0;
    for (const OcrLine& line : lines) {
        const float cx = (line.x0 + line.x1) / 2, cy = (line.y0 + line.y1) / 2;
        const ocr::LayoutRegion* holder = nullptr;
        for (const auto& region : regions) {
            if (cx < region.x0 || cx > region.x1 || cy < region.y0 || cy > region.y1) continue;
            const float area = (region.x1 - region.x0) * (region.y1 - region.y0);
            // When regions overlap, the smallest one holding the line's centre wins, so a heading
            // inside a larger block keeps its own role. Of equal areas the first stays.
            if (!holder || area < (holder->x1 - holder->x0) * (holder->y1 - holder->y0)) holder = &region;
        }
        RecognizedLine recognized{{}, line.confidence, holder ? role_of(holder->kind) : LineRole::Body};
        // Numbering runs on across lines: lines of two and three words get 0, 1 and 2, 3, 4. These
        // match the places in the list made by ocr_words_to_text_layer.
        for (std::size_t i = 0; i < line.words.size(); ++i) recognized.word_indexes.push_back(next_word++);
        out.push_back(std::move(recognized));
    }
    return out;
}

std::size_t drop_words_over_own_text(std::vector<RecognizedWord>& words, std::vector<RecognizedLine>& lines,
                                     const std::vector<pdf::PdfRect>& own) {
    if (own.empty()) return 0;
    std::map<std::uint64_t, std::uint64_t> renumbered;
    std::vector<RecognizedWord> kept;
    for (std::uint64_t i = 0; i < words.size(); ++i) {
        const RecognizedWord& word = words[i];
        const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
        // A word is judged by its centre, with a margin of one page unit, so merely touching an
        // own box at the edge doesn't drop it.
        if (std::ranges::any_of(own, [&](const pdf::PdfRect& r) { return inside(cx, cy, r, 1.0); })) continue;
        // The size before the push is the word's new index. If word 1 of 0, 1, 2 is dropped, 0
        // stays 0 and 2 becomes 1.
        renumbered.emplace(i, kept.size());
        kept.push_back(std::move(words[i]));
    }
    const std::size_t dropped = words.size() - kept.size();
    for (RecognizedLine& line : lines) {
        std::vector<std::uint64_t> indexes;
        for (const std::uint64_t index : line.word_indexes)
            if (const auto found = renumbered.find(index); found != renumbered.end()) indexes.push_back(found->second);
        // A line that has lost all its words stays in the list with no indexes, so the number and
        // order of lines don't change.
        line.word_indexes = std::move(indexes);
    }
    words = std::move(kept);
    return dropped;
}

}  // namespace velkora
