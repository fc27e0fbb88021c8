#pragma once
// The undo of the newest step of a document, whichever stack holds it: a page operation (its
// snapshot restored) or a word edit, or a group of word edits made as one step.
//
// Threads: runs inside a command that holds the document's lock; the recognition lock is taken
// after it for short copies and restores only, never across the rebuild.

#include <expected>
#include <string>
#include <string_view>

#include "velkora/errors/app_error.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

// Takes back the newest step and rebuilds. The page operation on top of `page_undo` goes first
// when it is the newest (page_operation_is_newest); otherwise the newest word edit, or the whole
// group it closes: a scan edit of a recognised word puts the word back, and the note is cleared.
// Errors: NothingToUndo when neither stack holds a step; the rebuild's, after which
// the document is as before the call (records, recognised words, undo stacks and note).
std::expected<void, AppError> undo_newest_step(Shell& shell, DocumentServices& services, OpenDocument& document);

}  // namespace velkora
