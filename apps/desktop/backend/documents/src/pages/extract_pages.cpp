// The PDF of chosen pages of a document, the writer behind extraction and splitting.

#include "velkora-expected/try.hpp"
#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/page_import.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/pages/page_files.hpp"
#include "velkora-documents/saving.hpp"

namespace velkora {
namespace {

// Lets the callers return a PDF library error in one step: from_pdf_error turns it into an
// AppError, and the result converts to whichever std::expected the caller returns.
std::unexpected<AppError> pdf_failure(const pdf::PdfError& error) { return std::unexpected(from_pdf_error(error)); }

}  // namespace

// Does the work that is the same for each part, so that a split parses the document and reads its
// outline once and then calls pages_to_pdf for one part after another.
std::expected<PartSource, AppError> part_source(const OpenDocument& document) {
    // The pages as shown, with the text layer of recognised scans, unencrypted.
    VELKORA_TRY(auto parse, parse_for_output(document));
    // The outline has to be read before the next line moves `parse` into the result; after that
    // move parse.document can no longer be used.
    std::vector<pdf::OutlineItem> outline = pdf::collect_outline(*parse.document);
    return PartSource{std::move(parse), std::move(outline)};
}

// Builds a new PDF from the empty one on each call and leaves `source` unchanged, so one
// PartSource can serve many calls. `pages` holds zero-based page numbers of the source.
std::expected<std::string, AppError> pages_to_pdf(const PartSource& source, const std::vector<std::uint64_t>& pages) {
    auto destination = pdf::load_pdf_document(pdf::write_empty_pdf());
    if (!destination) return pdf_failure(destination.error());
    auto imported = pdf::import_pages(**destination, *source.parse.document, pages, 0);
    if (!imported) return pdf_failure(imported.error());
    // Outline entries still point at pages of the source; page_map translates them to the numbers
    // the imported pages have here. With nothing left to write, the new file gets no outline.
    const std::vector<pdf::OutlineItem> outline = pdf::remap_outline_items(source.outline, imported->page_map);
    if (!outline.empty()) {
        if (auto written = pdf::write_outline(**destination, outline); !written) return pdf_failure(written.error());
    }
    auto bytes = pdf::write_full_document(**destination);
    if (!bytes) return pdf_failure(bytes.error());
    return std::move(*bytes);
}

std::expected<std::string, AppError> extract_pages_to_pdf(const OpenDocument& document,
                                                          const std::vector<std::uint64_t>& pages) {
    VELKORA_TRY(auto source, part_source(document));
    return pages_to_pdf(source, pages);
}

}  // namespace velkora
