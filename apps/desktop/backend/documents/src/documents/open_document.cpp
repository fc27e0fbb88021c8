#include "velkora/documents/open_document.hpp"

#include <fmt/format.h>

#include "velkora-pdf/incremental.hpp"
#include "velkora/errors/component_errors.hpp"
#include "velkora/text.hpp"

namespace velkora {

bool needs_save_as(const OpenDocument& document) {
    return document.made_in_program || !has_pdf_extension(document.path);
}

bool is_document_modified(const OpenDocument& document) {
    if (document.pdf && pdf::has_modified_objects(*document.pdf)) return true;
    if (needs_save_as(document)) return true;
    return document.protection_changed;
}

std::expected<std::string, AppError> document_bytes(const OpenDocument& document) {
    if (!document.pdf || !pdf::has_modified_objects(*document.pdf)) return document.source_bytes;
    auto bytes = pdf::write_incremental_update(*document.pdf);
    if (!bytes) return std::unexpected(from_pdf_error(bytes.error()));
    return std::move(*bytes);
}

AppError no_such_page(std::uint64_t page) { return AppError::of(ErrorKind::NoSuchPage, page + 1); }

}  // namespace velkora
