#pragma once
// The undo of steps that change pages: the snapshot of the page-keyed state taken before such a
// step, its restore, and the rebuild that follows it.
//
// Threads: all of it runs inside a command that holds the document's lock; the lock of the
// document's recognition state is taken after it, for the short copies and restores only, and
// never held across a rebuild.

#include <expected>
#include <string_view>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/edits/page_snapshot.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

inline constexpr std::string_view kPageOperationUndoneText = "операция над страницами отменена";

// Copies of the document's page-keyed state outside its edit log: the classification lists,
// the recognition maps (under their lock) and the current page. Cannot fail.
PageOpSnapshot snapshot_pages_for_undo(const OpenDocument& document);

// Puts the snapshot's state back without rebuilding: classification lists, current page and the
// recognition maps (under their lock).
void restore_page_records(OpenDocument& document, PageOpSnapshot snapshot);

// Puts the snapshot back, raises `layout` and rebuilds from the edit log as it stands (the step
// taken off it, or never put on it). On success it stores the new page identity list, forgets
// the enhanced pictures of pages no step makes any more, restarts recognition of the scan pages
// that have no words and are not pending, and sets the note kPageOperationUndoneText. Error: the
// rebuild's; the restored state then stays, `pdf` stays the one built before, no recognition
// starts and the note is not set.
std::expected<void, AppError> undo_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                  PageOpSnapshot snapshot);

}  // namespace velkora
