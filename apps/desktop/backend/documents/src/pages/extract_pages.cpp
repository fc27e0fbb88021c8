// The PDF of chosen pages of a document, the writer behind extraction and splitting.

#include "velkora-pdf/copier.hpp"
#include "velkora-pdf/document_writer.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-pdf/outline.hpp"
#include "velkora-pdf/page_import.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/saving.hpp"
#include "velkora/documents/component_errors.hpp"
#include "velkora/pages/page_files.hpp"

namespace velkora {
namespace {

std::unexpected<AppError> pdf_failure(const pdf::PdfError& error) {
    return std::unexpected(from_pdf_error(error));
}

}  // namespace

std::expected<std::string, AppError> extract_pages_to_pdf(const OpenDocument& document,
                                                          const std::vector<std::uint64_t>& pages) {
    // Parsed afresh: the pages as shown, with the text layer of recognised scans, unencrypted.
    auto output = document_bytes_for_output(document);
    if (!output) return std::unexpected(std::move(output.error()));
    auto source = pdf::load_pdf_document(std::move(*output));
    if (!source) return pdf_failure(source.error());
    auto destination = pdf::load_pdf_document(pdf::write_empty_pdf());
    if (!destination) return pdf_failure(destination.error());

    auto imported = pdf::import_pages(**destination, **source, pages, 0);
    if (!imported) return pdf_failure(imported.error());
    const std::vector<pdf::OutlineItem> outline =
        pdf::remap_outline_items(pdf::collect_outline(**source), imported->page_map);
    if (!outline.empty()) {
        if (auto written = pdf::write_outline(**destination, outline); !written)
            return pdf_failure(written.error());
    }
    auto bytes = pdf::write_full_document(**destination);
    if (!bytes) return pdf_failure(bytes.error());
    return std::move(*bytes);
}

}  // namespace velkora
