/*
 * Collects the active document's file name and page count for printing, copied under the documents
 * lock so the result stays usable after it is released.
 */
#include "velkora/pending/printing.hpp"

#include "velkora/app_state.hpp"
#include "velkora/text.hpp"

namespace velkora::pending {

std::expected<PrintPages, std::string> prepare_print_pages(AppState& state) {
    auto docs = state.open_documents.lock();
    const OpenDocument* active = docs->active_document();
    if (active == nullptr) return std::unexpected(std::string(kNoDocumentText));
    return PrintPages{file_name_text(active->path), active->page_count()};
}

}  // namespace velkora::pending
