/*
 * Plans how recognised lines become a text layer that fits around the text the page already shows.
 * The lines are first joined into rows, then each word of a row is looked up by position among the
 * page's visible words. A hit marks the word as shown and, if an appended stream draws it, may cut
 * the layer before that stream. Cuts are made only while the stream positions rise, so the parts
 * of the layer can follow the page's content order. Nothing is written here; the document is only
 * read.
 */
#include "text/text_layer_order.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/word_rewrite.hpp"

namespace velkora::pdf::detail {
namespace {

// Lines within this many degrees of level count as level.
constexpr double kLevelWithin = 10.0;
// How far a layer word's centre may lie outside a visible word's box and still be that word.
constexpr double kSameWordMargin = 1.0;

// The line must have at least one word, since the box starts from the first. joined_rows ensures
// this by dropping empty lines before they reach continues_row.
Box line_box(const TextLayerLine& line) {
    Box box{line.words.front().x0, line.words.front().y0, line.words.front().x1, line.words.front().y1};
    for (const TextLayerWord& word : line.words) {
        box.x0 = std::min(box.x0, word.x0), box.y0 = std::min(box.y0, word.y0);
        box.x1 = std::max(box.x1, word.x1), box.y1 = std::max(box.y1, word.y1);
    }
    return box;
}

// One word tilted by more than the limit makes the whole line not level; a tilt of exactly 10
// degrees still counts.
bool is_level(const TextLayerLine& line) {
    return std::all_of(line.words.begin(), line.words.end(),
                       [](const TextLayerWord& word) { return std::fabs(word.angle) <= kLevelWithin; });
}

// Whether `next` continues the row of `row`: both level, overlapping by half the lower one's
// height, `next` to the right.
bool continues_row(const TextLayerLine& row, const TextLayerLine& next) {
    if (!is_level(row) || !is_level(next)) return false;
    const Box a = line_box(row), b = line_box(next);
    const double lower = std::min(a.y1 - a.y0, b.y1 - b.y0);
    const double overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    // Example: rows at y 100-112 and 104-114 give lower = 10 and overlap = 8, which is at least 5.
    // If the first ends at x = 200, the next may start from 195 on, so slightly overlapping boxes
    // still join. The test lower > 0 keeps out boxes without height, for which an overlap of 0
    // would be enough.
    return lower > 0 && overlap >= lower / 2 && b.x0 >= a.x1 - lower / 2;
}

// A word the page shows as visible text, and the position among the page's appended streams of
// the stream that draws it (none when its own content or a form does).
struct ShownWord {
    Box box;
    std::optional<std::size_t> stream;
};

std::expected<std::vector<ShownWord>, PdfError> shown_words(const PdfDocument& doc, std::uint64_t page_index,
                                                            const std::vector<ObjectId>& appended) {
    VELKORA_TRY(const std::shared_ptr<const PageTextScan> scan, shared_page_text(doc, page_index));
    std::vector<ShownWord> shown;
    for (const PdfWord& word : scan->words) {
        // Invisible words, such as those of an existing text layer, do not count as shown. The
        // glyph test also guards the front() call below.
        if (word.invisible || word.glyphs.empty()) continue;
        ShownWord out{word.bbox, std::nullopt};
        // The operator of the first glyph stands for the whole word, even if later glyphs come
        // from another stream.
        const std::uint32_t op = word.glyphs.front().op_index;
        if (!word.owner && op < scan->ops.size()) {
            const ByteRange range = scan->ops[op].range;
            if (const auto segment = find_content_segment(scan->content, range.start, range.end)) {
                const auto at = std::find(appended.begin(), appended.end(), segment->stream);
                // The position in `appended`, not the object id, is kept because plan_text_layer
                // compares positions to keep its cuts in order.
                if (at != appended.end()) out.stream = static_cast<std::size_t>(at - appended.begin());
            }
        }
        shown.push_back(out);
    }
    return shown;
}

// Compares places only, never the text, so a corrected word hides the recognised one it replaces.
// The first match in scan order wins. With a box from x = 100 to 140, a centre at 141 still
// matches and one at 141.5 does not. The pointer leads into `shown`, which must outlive it
// unchanged.
const ShownWord* shown_at(const std::vector<ShownWord>& shown, const TextLayerWord& word) {
    const double cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2, m = kSameWordMargin;
    for (const ShownWord& candidate : shown) {
        const Box& b = candidate.box;
        if (cx >= b.x0 - m && cx <= b.x1 + m && cy >= b.y0 - m && cy <= b.y1 + m) return &candidate;
    }
    return nullptr;
}

}  // namespace

std::vector<TextLayerLine> joined_rows(const std::vector<TextLayerLine>& lines) {
    std::vector<TextLayerLine> rows;
    for (const TextLayerLine& line : lines) {
        TextLayerLine kept;
        for (const TextLayerWord& word : line.words)
            if (!word.text.empty()) kept.words.push_back(word);
        if (kept.words.empty()) continue;
        // Only the last row is tried, so parts of one row join only when they follow each other in
        // the input. The row's box grows with each part, and the next line is measured against the
        // whole of it.
        if (!rows.empty() && continues_row(rows.back(), kept))
            rows.back().words.insert(rows.back().words.end(), kept.words.begin(), kept.words.end());
        else rows.push_back(std::move(kept));
    }
    return rows;
}

std::expected<LayerPlan, PdfError> plan_text_layer(const PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<TextLayerLine>& lines) {
    VELKORA_TRY(const std::vector<ObjectId> appended, appended_page_streams(doc, page_index));
    VELKORA_TRY(const std::vector<ShownWord> shown, shown_words(doc, page_index, appended));
    LayerPlan plan;
    plan.rows = joined_rows(lines);
    std::optional<std::size_t> last_cut;
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        std::vector<bool>& row_shown = plan.shown.emplace_back();
        for (std::size_t w = 0; w < plan.rows[r].words.size(); ++w) {
            const ShownWord* visible = shown_at(shown, plan.rows[r].words[w]);
            // Pushed for each word before any skip, so plan.shown keeps the same shape as
            // plan.rows.
            row_shown.push_back(visible != nullptr);
            // Positions must rise strictly. If the words of a row are drawn by appended streams 1,
            // 0 and 2, cuts are made before 1 and 2; the word from stream 0 is still marked as
            // shown but gets no cut. Several words from one stream give a single cut.
            if (visible == nullptr || !visible->stream || (last_cut && *visible->stream <= *last_cut)) continue;
            plan.cuts.push_back({r, w, appended[*visible->stream]});
            last_cut = visible->stream;
        }
    }
    return plan;
}

}  // namespace velkora::pdf::detail
