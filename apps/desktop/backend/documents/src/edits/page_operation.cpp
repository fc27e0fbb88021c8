/*
 * Performs a page operation on an open document as one undoable step. Records keyed by page index
 * are moved through a map from old to new indices, the edit is applied, and the step is stored
 * with a snapshot taken beforehand. If applying fails, that snapshot restores the document. The
 * outer functions build on this: one adds recognition of new scans and a note, the next returns
 * the refreshed document view.
 */
#include "velkora-documents/edits/page_operation.hpp"

#include <algorithm>

#include "velkora-documents/document_view.hpp"
#include "velkora-documents/edits/page_undo.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/page_index_mapping.hpp"
#include "velkora-documents/services.hpp"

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
    // Mapping can change the order, as when pages are rearranged, so the list is sorted again.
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
    // The current index is clamped to the last old page before it is looked up.
    if (const auto to = map(std::min(last, current))) return *to;
    // Walks old pages from the last to the first. With five pages, current page 1 and that page
    // removed, old page 4 survives as 3, which is returned. The decrement inside the test keeps
    // the unsigned index from wrapping, also at a count of 0.
    for (std::uint64_t page = old_count; page-- > 0;)
        if (const auto to = map(page)) return *to;
    return 0;
}

}  // namespace

void move_page_keyed_records(OpenDocument& document, const PageMap& map) {
    document.ocr_pages = moved_sorted(document.ocr_pages, map);
    document.scan_pages = moved_sorted(document.scan_pages, map);

    // Held to the end of the function, so others taking this lock see the five maps either all in
    // old indices or all in new ones.
    auto recognition = document.recognition->lock();
    recognition->finished_pages = with_moved_keys(std::move(recognition->finished_pages), map);
    recognition->lines = with_moved_keys(std::move(recognition->lines), map);
    recognition->rules = with_moved_keys(std::move(recognition->rules), map);
    recognition->redaction_areas = with_moved_keys(std::move(recognition->redaction_areas), map);
    recognition->deskew_angles = with_moved_keys(std::move(recognition->deskew_angles), map);
}

// Returns the original error when the undo works. When the undo fails too, the result is
// RollbackFailed, carrying both texts.
AppError roll_back_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                  PageOpSnapshot snapshot, AppError error) {
    auto rolled_back = undo_page_operation(shell, services, document, std::move(snapshot));
    if (!rolled_back) return AppError::of(ErrorKind::RollbackFailed, error.text(), rolled_back.error().text());
    return error;
}

std::expected<void, AppError> record_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                    PageOp op, const PageMap& map, const AddedScans& added) {
    // Must come before the first change below, as undo and rollback both start from this state.
    // The old page count is read here for the same reason: applying the edit can change it.
    PageOpSnapshot snapshot = snapshot_pages_for_undo(document);
    const std::uint64_t old_count = document.page_count();

    move_page_keyed_records(document, map);
    document.current_page = moved_current_page(document.current_page, old_count, map);
    // Added pages are given in new indices, so they join after the old entries have been mapped;
    // earlier, the map would move them a second time.
    append_sorted(document.ocr_pages, added.ocr_pages);
    append_sorted(document.scan_pages, added.scan_pages);
    ++document.layout;

    Edit edit = std::move(op);
    if (auto applied = apply_to_document(document, edit, services.font_set.get()); !applied)
        return std::unexpected(
            roll_back_page_operation(shell, services, document, std::move(snapshot), std::move(applied.error())));
    // Reached after a successful apply, so a rolled-back operation leaves no step. The step takes
    // ownership of the snapshot for a later undo.
    record_step(document, Step::of(std::move(edit), std::make_shared<const PageOpSnapshot>(std::move(snapshot))));
    // Refreshed last, because the identities follow from the applied edit.
    document.recognition->lock()->page_identities = page_identity_list(document);
    return {};
}

std::expected<void, AppError> perform_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                     PageOp op, const PageMap& map, const AddedScans& added,
                                                     std::string note) {
    if (auto recorded = record_page_operation(shell, services, document, std::move(op), map, added); !recorded)
        return recorded;
    // Asks for the added pages alone; results for the older pages were carried over by the map.
    services.recognise_pages(shell, document, added.ocr_pages);
    // Logged before the next line moves the text into the document.
    log_line(*services.log_sink, note);
    document.note = std::move(note);
    return {};
}

std::expected<Json, AppError> apply_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                   PageOp op, const PageMap& map, const AddedScans& added,
                                                   std::string note) {
    if (auto performed = perform_page_operation(shell, services, document, std::move(op), map, added, std::move(note));
        !performed)
        return std::unexpected(std::move(performed.error()));
    return document_view(services, document);
}

}  // namespace velkora
