#pragma once
// Reading the pages of a document for classification: which pages read alike, and the words
// and pictures of one page from its full interpretation.

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-documents/page_classification.hpp"

namespace velkora {

// For each page, the first page with the same content streams and resources (itself when none
// comes before, or when they cannot be read: such a page is read alone and reports its own
// error). Pages with the same first page read the same.
std::vector<std::uint64_t> first_pages_with_same_content(const pdf::PdfDocument& document);

// Whether page `page` carries a text layer of this program's; a page whose resources cannot be
// read carries none.
bool has_own_text_layer(const pdf::PdfDocument& document, std::uint64_t page);

// The words and pictures of page `page` from page_word_boxes, and whether it carries a text layer
// of this program's. Errors: of page_word_boxes.
std::expected<PageTextFacts, pdf::PdfError> read_page_facts(const pdf::PdfDocument& document, std::uint64_t page);

// The classification from the word boxes of every distinct page: what classify_pages answers,
// by interpreting every page in full.
PageClassification classify_pages_by_words(const pdf::PdfDocument& document);

}  // namespace velkora
