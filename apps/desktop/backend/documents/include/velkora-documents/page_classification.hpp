#pragma once
// Page classification: which pages of a freshly opened PDF are pictures of paper rather than
// digital text. Those pages get background recognition and can be enhanced.
//
// Each distinct page content (its content streams and resources) is read once, and each page is
// judged on the words and the pictures of its content:
//   - a whole-page scan has words that can be read, none of them visible;
//   - a scan-layer page is covered for at least 35 % of its visible area by one picture on which
//     visible words take less than 5 % of the picture's area (a scan under an invisible text
//     layer, a scan with a small printed stamp);
//   - a page that carries a text layer this program wrote (pdf::page_has_own_text_layer) is
//     recognised already: it is never a whole-page scan nor among the pages to recognise, also
//     when corrections are printed on it, and counts as a scan under a text layer for the
//     document's kind;
//   - the document's kind is "text", "scanned", "image", "mixed" or "scan-layer".
// The document's first judgement comes from a classifier of page types; the own tests above then
// find the scans that carry a text layer, and decide alone when the classifier cannot read a page.
// Where the words lie matters only on a page with a large picture and visible words; every other
// page is judged on its marks (pdf::PageMarksReader), which never measure a glyph, and only those
// pages are interpreted in full (page_word_boxes).
// Only reads the document; its pages are read on the shared thread pool, several at once, and
// the call returns when all are done.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {
class PdfDocument;
}

namespace velkora {

struct PageClassification {
    std::string kind;
    std::vector<std::uint64_t> ocr_pages;   // the whole-page scans and the scan-layer pages
    std::vector<std::uint64_t> scan_pages;  // the whole-page scans
    // Which pages could not be read and why, for the log: "не прочитана страница {n}: {reason}"
    // or "не прочитаны страницы {1–8, 10}: {reason}", one part for each reason, joined by "; ";
    // numbers from 1; empty when every page read.
    std::string unreadable{};
};

// The decoded content that classification holds at once, over all the pages it reads side by
// side (pdf::DecodeBudget), and the part of it that may keep streams several pages draw.
inline constexpr std::size_t kClassificationContentBudget = std::size_t{384} << 20;
inline constexpr std::size_t kSharedContentKeptBytes = std::size_t{256} << 20;
// The work classification's readings do past each page's own allowance, in all (DecodeBudget):
// past it the pages still to read are refused as too complex.
inline constexpr std::uint64_t kClassificationWorkBudget = std::uint64_t{400'000'000};

// A picture must cover at least this share of a page's visible area to count.
inline constexpr double kScanPictureShare = 0.35;
// Visible words on such a picture must cover less than this share of its area.
inline constexpr double kScanLayerTextShare = 0.05;
// Pages whose visible area is this many square points or less are never scan-layer pages.
inline constexpr double kMinScanLayerArea = 1.0;

// What classification reads of one interpreted page.
struct ClassifiedWord {
    pdf::PdfRect box;
    bool invisible = false;  // drawn with text rendering mode 3 or 7
};
struct PageTextFacts {
    std::vector<ClassifiedWord> words;
    std::vector<pdf::PdfRect> pictures;  // one box per placed picture
    bool own_text_layer = false;         // it carries a text layer this program wrote
};

// Interprets one page (0-based); an error means its words cannot be read. Called from several
// threads at once, once per page.
using PageTextReader = std::function<std::expected<PageTextFacts, pdf::PdfError>(std::uint64_t)>;

// The classification of `document`, reading each distinct page content once. Never fails: an
// unreadable page only changes which judgement applies.
PageClassification classify_pages(const pdf::PdfDocument& document);

// The same over a page table and a reader of its pages.
PageClassification classify_pages(const std::vector<pdf::PageEntry>& pages, const PageTextReader& read_page);

// The scan-layer test of one page that is not a whole-page scan.
bool is_scan_layer_page(const pdf::PageEntry& page, const PageTextFacts& facts);

}  // namespace velkora
