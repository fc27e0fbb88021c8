#pragma once
// What classification decides about each page, and the document's classification from those
// decisions. Shared by the readers of pages (their word boxes, or their marks).

#include <cstdint>
#include <expected>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-documents/page_classification.hpp"

namespace velkora {

struct PageVerdict {
    bool readable = false;
    bool has_words = false;
    bool has_visible_word = false;
    bool picture_without_text = false;  // no words at all, and a large picture
    bool scan_layer = false;
    bool own_text_layer = false;  // a text layer of this program's is on it: never recognised again
};

// The picture boxes that cover at least kScanPictureShare of the page's visible area, clipped to
// it.
std::vector<pdf::PdfRect> large_pictures(const pdf::PageEntry& page, const std::vector<pdf::PdfRect>& pictures);

// The verdict on a page from its words and pictures; an error makes it unreadable.
PageVerdict judge_page(const pdf::PageEntry& page, const std::expected<PageTextFacts, pdf::PdfError>& facts);

// The document's classification from the verdicts on its pages, in page order.
PageClassification classify_verdicts(const std::vector<PageVerdict>& verdicts);

}  // namespace velkora
