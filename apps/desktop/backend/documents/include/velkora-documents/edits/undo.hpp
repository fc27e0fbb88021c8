#pragma once
// The undo of the newest step of a document's edit log: a step that changes pages (its page
// state restored, with the word edits taken out while it stood) or a step of word edits.
//
// Threads: runs inside a command that holds the document's lock; the recognition lock is taken
// after it for short copies and restores only, never across the rebuild.

#include <expected>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

// Takes the newest step off the log and rebuilds. A step of word edits puts back what its edits
// changed beside the replay (a scan edit of a recognised word puts the word back) and clears the
// note; a step that changes pages goes through undo_page_operation. Errors: NothingToUndo when
// the log is empty; the rebuild's, after which the document is as before the call (log,
// recognised words and note; a page step's `layout` stays raised).
std::expected<void, AppError> undo_newest_step(Shell& shell, DocumentServices& services, OpenDocument& document);

}  // namespace velkora
