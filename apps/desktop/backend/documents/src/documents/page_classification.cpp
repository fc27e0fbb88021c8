#include "velkora-documents/page_classification.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velkora-pdf/page_geometry.hpp"

#include "documents/page_reads.hpp"
#include "documents/page_verdicts.hpp"

namespace velkora {
namespace {

// Shares are compared with this much room for rounding, so that a picture of exactly 35 % of the
// page counts as 35 %.
constexpr double kShareTolerance = 1e-9;

double area(const pdf::PdfRect& r) { return r.width() * r.height(); }

// `picture` clipped to `visible`, corners ordered; a coordinate of `visible` that is not a number
// leaves the picture's.
pdf::PdfRect clip(const pdf::PdfRect& picture, const pdf::PdfRect& visible) {
    const double x0 = std::fmax(picture.x0, visible.x0), y0 = std::fmax(picture.y0, visible.y0);
    const double x1 = std::fmin(picture.x1, visible.x1), y1 = std::fmin(picture.y1, visible.y1);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool has_visible_word(const PageTextFacts& facts) {
    return std::any_of(facts.words.begin(), facts.words.end(), [](const ClassifiedWord& w) { return !w.invisible; });
}

// The classifier of page types: a page needs recognition when it is a large picture without any
// text; the document is "scanned" when every page does, "mixed" when some do, "text" when none
// does and some page has text, and "image" when no page has any text. None when a page cannot be
// read.
struct ClassifierAnswer {
    std::string kind;
    std::vector<std::uint64_t> pages;  // 0-based, ascending
};

std::optional<ClassifierAnswer> classify_page_types(const std::vector<PageVerdict>& verdicts) {
    ClassifierAnswer answer;
    bool any_text = false;
    for (std::uint64_t i = 0; i < verdicts.size(); ++i) {
        if (!verdicts[i].readable) return std::nullopt;
        if (verdicts[i].picture_without_text) answer.pages.push_back(i);
        any_text = any_text || verdicts[i].has_words;
    }
    if (!answer.pages.empty()) {
        answer.kind = answer.pages.size() == verdicts.size() ? "scanned" : "mixed";
    } else {
        answer.kind = any_text || verdicts.empty() ? "text" : "image";
    }
    return answer;
}

// Every page readable, with words, none of them visible but those printed over a layer of our
// own: a scan under a text layer throughout.
bool whole_document_has_text_layer(const std::vector<PageVerdict>& verdicts) {
    return std::all_of(verdicts.begin(), verdicts.end(), [](const PageVerdict& v) {
        return v.readable && v.has_words && (!v.has_visible_word || v.own_text_layer);
    });
}

}  // namespace

std::vector<pdf::PdfRect> large_pictures(const pdf::PageEntry& page, const std::vector<pdf::PdfRect>& pictures) {
    const pdf::PdfRect visible = pdf::page_visible_box(page);
    const double visible_area = area(visible);
    std::vector<pdf::PdfRect> large;
    for (const pdf::PdfRect& picture : pictures) {
        const pdf::PdfRect clipped = clip(picture, visible);
        if (!(clipped.width() > 0) || !(clipped.height() > 0)) continue;
        if (area(clipped) < kScanPictureShare * visible_area * (1 - kShareTolerance)) continue;
        large.push_back(clipped);
    }
    return large;
}

PageVerdict judge_page(const pdf::PageEntry& page, const std::expected<PageTextFacts, pdf::PdfError>& facts) {
    PageVerdict verdict;
    if (!facts) return verdict;
    verdict.readable = true;
    verdict.has_words = !facts->words.empty();
    verdict.has_visible_word = has_visible_word(*facts);
    verdict.picture_without_text = !verdict.has_words && !large_pictures(page, facts->pictures).empty();
    verdict.scan_layer = is_scan_layer_page(page, *facts);
    verdict.own_text_layer = facts->own_text_layer;
    return verdict;
}

bool is_scan_layer_page(const pdf::PageEntry& page, const PageTextFacts& facts) {
    if (area(pdf::page_visible_box(page)) <= kMinScanLayerArea) return false;
    for (const pdf::PdfRect& picture : large_pictures(page, facts.pictures)) {
        if (facts.words.empty()) return true;
        double text_area = 0.0;
        for (const ClassifiedWord& word : facts.words) {
            if (word.invisible) continue;
            const double cx = (word.box.x0 + word.box.x1) / 2, cy = (word.box.y0 + word.box.y1) / 2;
            if (cx >= picture.x0 && cx <= picture.x1 && cy >= picture.y0 && cy <= picture.y1)
                text_area += area(word.box);
        }
        if (text_area < kScanLayerTextShare * area(picture)) return true;
    }
    return false;
}

PageClassification classify_pages(const std::vector<pdf::PageEntry>& pages, const PageTextReader& read_page) {
    // Pages are interpreted in parallel, each worker one page at a time; only the verdicts are
    // kept. The reader only reads the document.
    std::vector<PageVerdict> verdicts(pages.size());
    read_pages(pages.size(), [&](std::size_t i) { verdicts[i] = judge_page(pages[i], read_page(i)); });
    return classify_verdicts(verdicts);
}

PageClassification classify_verdicts(const std::vector<PageVerdict>& verdicts) {
    PageClassification result;
    std::vector<std::uint64_t>& scans = result.scan_pages;
    if (const auto answer = classify_page_types(verdicts)) {
        result.kind = answer->kind;
        scans = answer->pages;
        if (scans.empty() && !verdicts.empty() && whole_document_has_text_layer(verdicts)) result.kind = "scan-layer";
    } else {
        for (std::uint64_t i = 0; i < verdicts.size(); ++i)
            if (verdicts[i].readable && !verdicts[i].has_visible_word && !verdicts[i].own_text_layer)
                scans.push_back(i);
        result.kind = scans.size() == verdicts.size() ? "scanned" : "mixed";
    }

    result.ocr_pages = scans;
    bool found_layer = false;
    if (result.kind != "scan-layer") {
        // A page under our own layer is such a page, but recognised already.
        for (std::uint64_t i = 0; i < verdicts.size(); ++i) {
            if (!verdicts[i].scan_layer || std::binary_search(scans.begin(), scans.end(), i)) continue;
            if (!verdicts[i].own_text_layer) result.ocr_pages.push_back(i);
            found_layer = true;
        }
    }
    std::sort(result.ocr_pages.begin(), result.ocr_pages.end());
    result.ocr_pages.erase(std::unique(result.ocr_pages.begin(), result.ocr_pages.end()), result.ocr_pages.end());
    if (found_layer && result.kind == "text") result.kind = "mixed";
    return result;
}

}  // namespace velkora
