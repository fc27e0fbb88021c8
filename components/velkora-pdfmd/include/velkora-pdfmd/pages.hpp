#pragma once
// The page conversion: digital PDF pages to Markdown, one text per page.
//
// Each page is read by velkora-pdf's page interpretation: every word becomes a run
// (visible, invisible and covered words alike, so a scan under a text layer reads from the
// layer) placed along its own baseline: upright words in user space whatever the page's
// /Rotate, turned words in the frame of their baseline, each turn after the most common one
// below it. Size and boldness (from the font name) come with each word; the thin filled
// rectangles and straight strokes of the page are its ruled lines. All pages of one call share
// the body size and heading levels. Every page's text starts with its page marker.
//
// Loads its own parse of the bytes, or reads the caller's; its pages are read in parallel on the
// oneTBB pool, pdf::kPagesInterpretedAtOnce at most, and the call returns when all are done.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/document.hpp"
#include "velkora-pdfmd/error.hpp"

namespace velkora::pdfmd {

struct PageMarkdown {
    std::int32_t page_index = 0;  // from 0, as asked
    std::string markdown;
    bool unread = false;  // the content could not be read: the markdown is unread_page_comment
};

// What stands for a page whose content cannot be read:
// "\n<!-- Page N: не прочитана: {cause} -->\n\n" ("--" in the cause written "- -").
std::string unread_page_comment(std::uint32_t page, std::string_view cause);

// The Markdown of the pages, in the order asked; a page whose content cannot be read gets
// unread_page_comment and takes no part in the body size. Errors: the document does not load;
// a page is not in the document (the first such page in the order asked).
std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(std::string_view pdf_bytes,
                                                                   std::span<const std::int32_t> page_indexes);
// The same on bytes the caller keeps too: its parse reads them without a copy.
std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(std::shared_ptr<const std::string> pdf_bytes,
                                                                   std::span<const std::int32_t> page_indexes);
// The same on a parse the caller keeps, which nothing changes meanwhile: its pages are read from
// it as any reader reads them (its kept fonts and interpretations are used and filled).
std::expected<std::vector<PageMarkdown>, PdfmdError> convert_pages(const pdf::PdfDocument& document,
                                                                   std::span<const std::int32_t> page_indexes);

}  // namespace velkora::pdfmd
