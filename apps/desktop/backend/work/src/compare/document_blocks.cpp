/*
 * Builds the comparable form of an open document: the words are read page by page, each page gets
 * either recognised lines or ruled lines to go by, and the layout then runs over all the pages at
 * once. The recognised lines are copied once at the start, so recognition finishing midway does
 * not change them. One decode budget is shared by all the pages, and the caller's stopped function
 * can end the work between pages.
 */
#include "velkora-work/compare/document_blocks.hpp"

#include <algorithm>
#include <map>

#include "velkora-compare/layout.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-text/text.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"

namespace velkora {
namespace {

using LinesByPage = std::map<std::uint64_t, std::vector<RecognizedLine>>;

// The recognised lines of the document's current generation; none from an older one.
LinesByPage current_lines(const OpenDocument& document) {
    // The map is returned as a copy, so the lock is not held while the pages are read.
    auto recognition = document.recognition->lock();
    if (recognition->generation != document.recognition_generation) return {};
    return recognition->lines;
}

compare::LayoutWord layout_word(const PageWord& word) {
    compare::LayoutWord out;
    out.text = word.text;
    out.word_id = word.id;
    // Min and max order the corners whatever the signs of w and h: x = 50 with w = -20 gives a box
    // from 30 to 50.
    out.box = {std::min(word.x, word.x + word.w), std::min(word.y, word.y + word.h), std::max(word.x, word.x + word.w),
               std::max(word.y, word.y + word.h)};
    // The height serves as the size, with a floor of 1, so a flat word or one with a negative
    // height still has a positive size.
    out.size = std::max(word.h, 1.0);
    out.confidence = 1.0f;
    out.ocr = word.ocr;
    return out;
}

// The recognised lines of a page with their word indexes moved past the page's own words, which
// stand first in the word layer. A word without text (deleted, or under a redaction) is left out
// of its line: there is nothing of it to compare.
std::vector<compare::RecognizedLine> shifted_lines(const std::vector<RecognizedLine>& lines,
                                                   const std::vector<compare::LayoutWord>& words, std::uint64_t own) {
    std::vector<compare::RecognizedLine> out;
    out.reserve(lines.size());
    for (const RecognizedLine& line : lines) {
        compare::RecognizedLine shifted{{}, line.confidence, static_cast<compare::LineRole>(line.role)};
        for (const std::uint64_t index : line.word_indexes) {
            // With three own words on the page, recognised index 0 becomes 3, the first word after
            // them.
            const std::uint64_t at = index + own;
            if (at < words.size() && text::trim_white_space(words[at].text).empty()) continue;
            shifted.word_indexes.push_back(at);
        }
        // A line is kept even when all its words were left out, so there are as many lines out as
        // in.
        out.push_back(std::move(shifted));
    }
    return out;
}

// The ruled lines of a page's content in the words' frame: the borders of its tables' cells. None
// when the content cannot be read (its words then say why).
std::vector<compare::CompareBox> page_rules(const pdf::PdfDocument& pdf, std::uint64_t page) {
    std::vector<compare::CompareBox> rules;
    const auto scan = pdf::shared_page_text(pdf, page);
    if (!scan) return rules;
    for (const pdf::Box& rule : (*scan)->ruled_lines) {
        const pdf::PdfRect view = pdf::page_box_to_view(pdf.pages[page], {rule.x0, rule.y0, rule.x1, rule.y1});
        rules.push_back({view.x0, view.y0, view.x1, view.y1});
    }
    return rules;
}

}  // namespace

std::expected<DocumentBlocks, AppError> build_document_blocks(const DocumentServices& services,
                                                              const OpenDocument& document, std::string name,
                                                              bool ignore_case, bool ignore_punct,
                                                              const std::function<bool()>& stopped) {
    const LinesByPage recognised = current_lines(document);
    const std::vector<std::uint64_t>& scan_pages = document.ocr_pages;

    DocumentBlocks out;
    std::vector<compare::LayoutPage> pages;
    pdf::DecodeBudget budget(kCompareContentBudget, kCompareWorkBudget);
    const pdf::WholeDocumentReading whole(*document.pdf);
    for (std::uint64_t i = 0; i < document.page_count(); ++i) {
        // Asked before each page and once more before the layout, so a stop waits for one page at
        // most while the words are read.
        if (stopped()) return std::unexpected(AppError::of(ErrorKind::Cancelled));
        const pdf::PageSize size = pdf::page_box_size(document.pdf->pages[i]);
        compare::LayoutPage page;
        page.page = i;
        page.width = size.width;
        page.height = size.height;
        std::uint64_t own = 0;
        {
            // The hold covers only the reading of the words and ends with this block, before the
            // ruled lines are read.
            const pdf::DecodeHold hold(budget);
            for (const PageWord& word : page_word_layer(services, document, i).words) {
                // Counts the words that are not recognised ones; shifted_lines needs this number
                // to move its indexes.
                own += word.ocr ? 0 : 1;
                page.words.push_back(layout_word(word));
            }
        }
        // The binary search needs ocr_pages in rising order. A listed page without a result but
        // with words of its own gets no recognised lines and is treated like an ordinary page.
        if (std::binary_search(scan_pages.begin(), scan_pages.end(), i)) {
            const auto found = recognised.find(i);
            if (found != recognised.end()) {
                page.recognized_lines = shifted_lines(found->second, page.words, own);
            } else if (own == 0) {
                // An empty list is not the same as no list: it marks the page as one to be
                // recognised, so its ruled lines are not read below.
                page.recognized_lines.emplace();
                ++out.pages_without_recognition;
            }
        }
        if (!page.recognized_lines) page.rules = page_rules(*document.pdf, i);
        pages.push_back(std::move(page));
    }
    if (stopped()) return std::unexpected(AppError::of(ErrorKind::Cancelled));
    out.document = compare::layout_page_words(std::move(name), pages, {ignore_case, ignore_punct, true});
    return out;
}

DocumentBlocks build_document_blocks(const DocumentServices& services, const OpenDocument& document, std::string name,
                                     bool ignore_case, bool ignore_punct) {
    // The stop function never answers true and Cancelled is the only error the longer form
    // returns, so there is a value to take. Another error return added there would break this
    // dereference.
    return *build_document_blocks(services, document, std::move(name), ignore_case, ignore_punct, [] { return false; });
}

}  // namespace velkora
