#include "velkora-documents/print_pages.hpp"

#include "velkora-pdf/document.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/page_sizes.hpp"
#include "velkora-documents/saving.hpp"
#include "velkora-documents/component_errors.hpp"
#include "velkora-app-base/text.hpp"

namespace velkora {

std::expected<PrintPages, AppError> prepare_print_pages(DocumentServices& services) {
    auto document = lock_active_document(services);
    if (!document) return std::unexpected(std::move(document.error()));
    auto bytes = document_bytes_for_output(**document);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto parsed = pdf::load_pdf_document(*bytes);
    if (!parsed) return std::unexpected(from_pdf_error(parsed.error()));
    auto sizes = page_sizes_pt(**parsed);
    if (!sizes) return std::unexpected(std::move(sizes.error()));
    return PrintPages{file_name_text((*document)->path), std::move(*bytes), std::move(*sizes),
                      services.pdfium_engine};
}

}  // namespace velkora
