/*
 * Finds open documents by position or id and derives their current bytes and modified state.
 * Lookups answer null when nothing fits, and their pointers lead into the lists, so they hold only
 * until a list changes. The bytes and the modified state both ask whether PDF objects changed, but
 * the modified state has further causes.
 */
#include "velkora/documents/open_document.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "velkora-pdf/incremental.hpp"
#include "velkora/text.hpp"

namespace velkora {
namespace {

template <class Documents>
OpenDocument* find_by_id(Documents& documents, std::uint64_t id) {
    auto it = std::find_if(documents.begin(), documents.end(),
                           [id](const OpenDocument& d) { return d.id == id; });
    return it == documents.end() ? nullptr : &*it;
}

}  // namespace

OpenDocument* OpenDocuments::active_document() {
    // Covers an empty list too: index 0 is not below size 0, so the answer is null.
    return active < documents.size() ? &documents[active] : nullptr;
}

OpenDocument* OpenDocuments::find_tab(std::uint64_t id) { return find_by_id(documents, id); }

OpenDocument* OpenDocuments::find_any(std::uint64_t id) {
    if (OpenDocument* tab = find_tab(id)) return tab;
    return find_by_id(hidden, id);
}

bool is_document_modified(const OpenDocument& document) {
    if (document.pdf && pdf::has_modified_objects(*document.pdf)) return true;
    // A document not yet stored under a PDF name counts as modified even when nobody has edited
    // it.
    if (!has_pdf_extension(document.path)) return true;
    return document.protection_changed;
}

std::expected<std::string, std::string> document_bytes(const OpenDocument& document) {
    // Without changed objects the source bytes are copied as they are. A password change alone
    // does not alter this result.
    if (!document.pdf || !pdf::has_modified_objects(*document.pdf)) return document.source_bytes;
    auto bytes = pdf::write_incremental_update(*document.pdf);
    if (!bytes) return std::unexpected(pdf::pdf_error_to_string(bytes.error()));
    return std::move(*bytes);
}

// Pages count from 0 inside and from 1 for the reader: page 4 is reported as 5.
std::string no_such_page_text(std::uint64_t page) { return fmt::format("Страницы {} нет", page + 1); }

}  // namespace velkora
