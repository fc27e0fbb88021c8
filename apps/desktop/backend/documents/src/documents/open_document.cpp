/*
 * Answers what bytes an open document has now and whether it still needs saving. Modified objects
 * lead to a freshly written incremental update; without them the source bytes are handed out
 * unchanged.
 */
#include "velkora-documents/open_document.hpp"

#include <fmt/format.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/incremental.hpp"
#include "velkora-app-base/text.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora {

namespace {

bool has_changes(const OpenDocument& document) { return document.pdf && pdf::has_modified_objects(*document.pdf); }

// Needs document.pdf to be set: both callers get here only after has_changes, which checks it.
std::expected<std::string, AppError> updated_bytes(const OpenDocument& document) {
    auto bytes = pdf::write_incremental_update(*document.pdf);
    if (!bytes) return std::unexpected(from_pdf_error(bytes.error()));
    return std::move(*bytes);
}

}  // namespace

bool needs_save_as(const OpenDocument& document) {
    return document.made_in_program || !has_pdf_extension(document.path);
}

bool is_document_modified(const OpenDocument& document) {
    if (has_changes(document)) return true;
    // Such a document counts as modified even without an edit, for example a picture opened under
    // its own path.
    if (needs_save_as(document)) return true;
    return document.protection_changed;
}

std::expected<std::string, AppError> document_bytes(const OpenDocument& document) {
    if (!has_changes(document)) return *document.source_bytes;
    return updated_bytes(document);
}

std::expected<pdf::SharedBytes, AppError> shared_document_bytes(const OpenDocument& document) {
    // Shares the pointer, so an unchanged document is not copied.
    if (!has_changes(document)) return document.source_bytes;
    VELKORA_TRY(auto bytes, updated_bytes(document));
    return std::make_shared<const std::string>(std::move(bytes));
}

// `page` is 0-based and the error carries the 1-based number: page 0 is reported as 1.
AppError no_such_page(std::uint64_t page) { return AppError::of(ErrorKind::NoSuchPage, page + 1); }

}  // namespace velkora
