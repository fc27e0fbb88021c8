/*
 * Gives simple answers about open documents: whether one is modified, and the file name and page
 * count for printing. Page pictures always fail with a fixed text.
 */
#include "velkora/pending/documents.hpp"

#include "velkora/app_state.hpp"
#include "velkora/text.hpp"

namespace velkora::pending {

bool is_document_modified(const OpenDocument& document) {
    return document.has_changed_objects || !has_pdf_extension(document.path) ||
           document.protection_changed;
}

std::expected<PrintPages, std::string> prepare_print_pages(AppState& state) {
    auto docs = state.open_documents.lock();
    // The index is checked before it is used; an empty list or an index past the end answers the
    // no-document text.
    if (docs->documents.empty() || docs->active >= docs->documents.size()) {
        return std::unexpected(std::string(kNoDocumentText));
    }
    const OpenDocument& active = docs->documents[docs->active];
    return PrintPages{file_name_text(active.path), active.page_count};
}

std::expected<std::string, std::string> page_image_png(AppState&, std::string_view) {
    return std::unexpected(std::string(kPagePicturesPendingText));
}

}  // namespace velkora::pending
