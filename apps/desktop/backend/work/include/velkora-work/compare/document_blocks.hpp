#pragma once
// The comparable text of an open PDF document: the words of every page as the user sees them
// (its own words, then the recognised words of scans) and, for scan pages, the lines
// recognition stored, laid out into blocks, lines and tokens.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "velkora-compare/document.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

struct DocumentServices;
struct OpenDocument;

struct DocumentBlocks {
    compare::CompareDocument document;
    // Scan pages that have neither recognised lines of the document's current generation nor
    // words of their own, and so give no text.
    std::uint64_t pages_without_recognition = 0;
};

// A page that recognition covers is laid out from its recognised lines (indexes shifted past
// the page's own words); one without current lines is laid out from its own words when it has
// any (a scan under a text layer), and otherwise gives nothing and is counted. Every other page
// is laid out from its words. Running headers, footers and page numbers are marked.
// Threads: the caller holds the document's lock for the whole call; the document's recognition
// lock is taken once, to copy the lines.
DocumentBlocks build_document_blocks(const DocumentServices& services, const OpenDocument& document, std::string name,
                                     bool ignore_case, bool ignore_punct);

// The decoded content and the work that reading the pages of one side may take, as a search's
// reading does: past the work, the pages still to read are refused as too complex.
inline constexpr std::size_t kCompareContentBudget = std::size_t{384} << 20;
inline constexpr std::uint64_t kCompareWorkBudget = std::uint64_t{400'000'000};

// The same, read within those budgets, pages that draw the same content sharing one reading
// (pdf::WholeDocumentReading); `stopped` is asked before each page and before the layout, and
// a true answer ends the reading. Errors: Cancelled.
std::expected<DocumentBlocks, AppError> build_document_blocks(const DocumentServices& services,
                                                              const OpenDocument& document, std::string name,
                                                              bool ignore_case, bool ignore_punct,
                                                              const std::function<bool()>& stopped);

}  // namespace velkora
