#pragma once
// The order in which a text layer is written, so that readers that take text in content order
// (pdftotext -raw, mutool) and those that take it by place (pdftotext) read each line once and in
// order:
//   - the recognised lines that lie on one row are one line, so that a row is one run and its
//     parts cannot change places between readers;
//   - a word the page already shows as visible text at the same place (a corrected word printed
//     over the scan) is left out of the layer, or readers would read it twice;
//   - where that visible word is drawn by a stream appended to the page after its own content,
//     the layer is cut there and its parts are drawn before and after that stream, so the printed
//     word is read in its place; cuts that would go back in the page's content order are not made.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object_id.hpp"
#include "velkora-pdf/text_layer.hpp"

namespace velkora::pdf {

class PdfDocument;

namespace detail {

// A place where the layer is cut: at word `word` of row `row`, one the page shows itself; the
// part before it is drawn before stream `before`, which draws that word.
struct LayerCut {
    std::size_t row = 0;
    std::size_t word = 0;
    ObjectId before;
};

struct LayerPlan {
    std::vector<TextLayerLine> rows;       // in order, words in order, words without text left out
    std::vector<std::vector<bool>> shown;  // per row and word: the page shows it, the layer does not
    std::vector<LayerCut> cuts;            // by row and word, their streams in the page's order
};

// Consecutive level lines on one row (their boxes overlapping by half the lower one's height,
// the later starting to the right of the earlier) joined into one.
std::vector<TextLayerLine> joined_rows(const std::vector<TextLayerLine>& lines);

// The plan of the layer of `lines` on page `page_index`. Errors: those of shared_page_text and
// appended_page_streams.
std::expected<LayerPlan, PdfError> plan_text_layer(const PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<TextLayerLine>& lines);

}  // namespace detail
}  // namespace velkora::pdf
