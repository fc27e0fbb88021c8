#include "velkora/edits/page_operation.hpp"

#include <algorithm>

#include "velkora/documents/services.hpp"
#include "velkora/documents/document_view.hpp"
#include "velkora/documents/open_document.hpp"
#include "velkora/documents/page_index_mapping.hpp"
#include "velkora/documents/rebuild.hpp"
#include "velkora/edits/page_undo.hpp"

namespace velkora {
namespace {

// A map keyed by page index, rebuilt with the moved keys; entries of pages that are gone leave.
template <class PageKeyed>
PageKeyed with_moved_keys(PageKeyed entries, const PageMap& map) {
    PageKeyed moved;
    for (auto& [page, value] : entries)
        if (const auto to = map(page)) moved.emplace(*to, std::move(value));
    return moved;
}

std::vector<std::uint64_t> moved_sorted(const std::vector<std::uint64_t>& pages, const PageMap& map) {
    std::vector<std::uint64_t> moved = map_page_list(pages, map);
    std::sort(moved.begin(), moved.end());
    return moved;
}

void append_sorted(std::vector<std::uint64_t>& pages, const std::vector<std::uint64_t>& added) {
    pages.insert(pages.end(), added.begin(), added.end());
    std::sort(pages.begin(), pages.end());
}

// The page shown after the operation: the current one where it went, else the last old page
// that survived, else 0.
std::uint64_t moved_current_page(std::uint64_t current, std::uint64_t old_count, const PageMap& map) {
    const std::uint64_t last = old_count == 0 ? 0 : old_count - 1;
    if (const auto to = map(std::min(last, current))) return *to;
    for (std::uint64_t page = old_count; page-- > 0;)
        if (const auto to = map(page)) return *to;
    return 0;
}

}  // namespace

void move_page_keyed_records(OpenDocument& document, const PageMap& map) {
    std::vector<WordEdit> edits;
    edits.reserve(document.text_edits.size());
    for (WordEdit& edit : document.text_edits) {
        const auto to = map(edit.page);
        if (!to) continue;
        edit.page = *to;
        edits.push_back(std::move(edit));
    }
    document.text_edits = std::move(edits);

    if (document.enhanced_scans) {
        document.enhanced_scans->pages = with_moved_keys(std::move(document.enhanced_scans->pages), map);
        document.enhanced_scans->angles = with_moved_keys(std::move(document.enhanced_scans->angles), map);
    }
    document.ocr_pages = moved_sorted(document.ocr_pages, map);
    document.scan_pages = moved_sorted(document.scan_pages, map);

    std::vector<PageEdits> page_edits;
    page_edits.reserve(document.page_edits.size());
    for (PageEdits& edit : document.page_edits) {
        const auto to = map(edit.page);
        if (!to) continue;
        edit.page = *to;
        page_edits.push_back(std::move(edit));
    }
    document.page_edits = std::move(page_edits);

    auto recognition = document.recognition->lock();
    recognition->finished_pages = with_moved_keys(std::move(recognition->finished_pages), map);
    recognition->lines = with_moved_keys(std::move(recognition->lines), map);
    recognition->rules = with_moved_keys(std::move(recognition->rules), map);
    recognition->redaction_areas = with_moved_keys(std::move(recognition->redaction_areas), map);
    recognition->deskew_angles = with_moved_keys(std::move(recognition->deskew_angles), map);
}

AppError roll_back_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                  PageOpSnapshot snapshot, AppError error) {
    auto rolled_back = undo_page_operation(shell, services, document, std::move(snapshot));
    if (!rolled_back) return AppError::of(ErrorKind::RollbackFailed, error.text(), rolled_back.error().text());
    return error;
}

std::expected<void, AppError> perform_page_operation(Shell& shell, DocumentServices& services,
                                                     OpenDocument& document, PageOp op,
                                                     const PageMap& map, const AddedScans& added,
                                                     std::string note) {
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    const std::uint64_t old_count = document.page_count();

    move_page_keyed_records(document, map);
    // After a page operation every remaining word edit is undone on its own.
    document.edit_groups.clear();
    document.current_page = moved_current_page(document.current_page, old_count, map);
    document.page_plan.push_back(std::move(op));
    append_sorted(document.ocr_pages, added.ocr_pages);
    append_sorted(document.scan_pages, added.scan_pages);
    ++document.layout;

    if (auto rebuilt = rebuild_document_pdf(document, services.font_set.get()); !rebuilt)
        return std::unexpected(roll_back_page_operation(shell, services, document, std::move(snapshot),
                                                        std::move(rebuilt.error())));

    document.recognition->lock()->page_identities = page_identity_list(document);
    push_page_undo(document, std::move(snapshot));
    services.recognise_pages(shell, document, added.ocr_pages);
    log_line(*services.log_sink, note);
    document.note = std::move(note);
    return {};
}

std::expected<Json, AppError> apply_page_operation(Shell& shell, DocumentServices& services,
                                                   OpenDocument& document, PageOp op,
                                                   const PageMap& map, const AddedScans& added,
                                                   std::string note) {
    if (auto performed = perform_page_operation(shell, services, document, std::move(op), map, added,
                                                std::move(note));
        !performed)
        return std::unexpected(std::move(performed.error()));
    return document_view(services, document);
}

}  // namespace velkora
