// What page classification reads of a page: its words and picture placements from one
// interpretation of its content.

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora/documents/page_classification.hpp"

namespace velkora {
namespace {

// Corner for corner, without reordering or scaling.
pdf::PdfRect rect_of(const pdf::Box& box) { return {box.x0, box.y0, box.x1, box.y1}; }

std::expected<PageTextFacts, std::string> read_page_facts(const pdf::PdfDocument& document,
                                                          std::uint64_t page) {
    // One scan gives both the words and the picture bounds, so they describe the same state of the
    // page.
    auto scan = pdf::page_word_boxes(document, page);
    if (!scan) return std::unexpected(pdf::pdf_error_to_string(scan.error()));
    PageTextFacts facts;
    facts.words.reserve(scan->words.size());
    // Only a word's box and its invisible mark are kept; its text is not passed on.
    for (const pdf::PageWordBox& word : scan->words) facts.words.push_back({rect_of(word.bbox), word.invisible});
    facts.pictures.reserve(scan->image_bounds.size());
    for (const pdf::Box& box : scan->image_bounds) facts.pictures.push_back(rect_of(box));
    return facts;
}

}  // namespace

// Hands the pages to the overload that takes a reader, which calls back by page number. A page
// that cannot be read reaches it as an error text, not as a page without words. The lambda borrows
// `document` and must not outlive this call.
PageClassification classify_pages(const pdf::PdfDocument& document) {
    return classify_pages(document.pages, [&document](std::uint64_t page) {
        return read_page_facts(document, page);
    });
}

}  // namespace velkora
