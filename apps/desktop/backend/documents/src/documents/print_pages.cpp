/*
 * Prepares a print job from the active document: its output bytes, its name, the renderer, and the
 * size and rotation of each page. The shapes are read from a fresh parse of the bytes being handed
 * over, not from the open document's own parse, so they describe the pages that the job holds.
 */
#include "velkora-documents/print_pages.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/services.hpp"

namespace velkora {
namespace {

// The displayed size and the rotation of every page of `document`.
std::expected<void, AppError> read_page_shapes(const pdf::PdfDocument& document, PrintPages& job) {
    job.page_sizes.reserve(document.pages.size());
    job.page_rotations.reserve(document.pages.size());
    for (std::uint64_t page = 0; page < document.pages.size(); ++page) {
        auto entry = pdf::page_entry(document, page);
        if (!entry) return std::unexpected(from_pdf_error(entry.error()));
        job.page_sizes.push_back(pdf::page_box_size(*entry));
        job.page_rotations.push_back(entry->rotate);
    }
    return {};
}

}  // namespace

std::expected<PrintPages, AppError> prepare_print_pages(DocumentServices& services) {
    // Held until the function returns, so the name and the bytes come from one state of the
    // document.
    VELKORA_TRY(auto document, lock_active_document(services));
    VELKORA_TRY(auto bytes, document_bytes_for_output(*document));
    auto parsed = pdf::load_pdf_document(bytes);
    if (!parsed) return std::unexpected(from_pdf_error(parsed.error()));
    PrintPages job;
    job.name = file_name_text(document->path);
    VELKORA_TRY_VOID(read_page_shapes(**parsed, job));
    // Moved only now, because the parse above is made from these bytes.
    job.bytes = std::move(bytes);
    job.renderer = services.pdfium_engine;
    return job;
}

}  // namespace velkora
