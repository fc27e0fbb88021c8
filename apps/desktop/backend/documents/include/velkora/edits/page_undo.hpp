#pragma once
// The undo of page operations: the snapshot taken before an operation, the undo stack, and the
// restore of a snapshot.
//
// Threads: all of it runs inside a command that holds the document's lock; the lock of the
// document's recognition state is taken after it, for the short copies and restores only, and
// never held across a rebuild.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora/edits/page_snapshot.hpp"
#include "velkora/errors/app_error.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

inline constexpr std::string_view kPageOperationUndoneText = "операция над страницами отменена";

// Copies of the document's page-dependent state (pictures and import sources shared), with
// text_edit_count and top_word_edit_sequence 0. Cannot fail.
PageOpSnapshot snapshot_pages_for_undo(const OpenDocument& document);

// Stamps the snapshot with the length of `text_edits` and the sequence of its top edit, and
// pushes it. Called only after the operation's rebuild succeeded.
void push_page_undo(OpenDocument& document, PageOpSnapshot snapshot);

// Whether the page operation on top of `page_undo` is the newest undoable step: no edit on
// `text_edits` was recorded after it was pushed (none has a higher sequence than its snapshot's
// top edit), so one recorded since and undone, or an earlier edit re-edited and undone, leaves
// it the newest again. False with an empty `page_undo`.
bool page_operation_is_newest(const OpenDocument& document);

// Puts the snapshot's records back without rebuilding: page plan, word edits and their groups,
// enhancement result, classification lists, current page, the recognition maps (under their
// lock) and the page edits.
void restore_page_records(OpenDocument& document, PageOpSnapshot snapshot);

// Puts the snapshot back: page plan, word edits and their groups, enhancement result,
// classification lists, current page, the recognition maps and the page edits, raises `layout`
// and rebuilds. On success it stores the new page identity list, restarts recognition of the
// scan pages that have no words and are not pending, and sets the note
// kPageOperationUndoneText. Error: the rebuild's; the restored records then stay, `pdf`
// stays the one built before, no recognition starts and the note is not set.
std::expected<void, AppError> undo_page_operation(Shell& shell, DocumentServices& services,
                                                  OpenDocument& document,
                                                  PageOpSnapshot snapshot);

// The identity of each current page, from the page count of `pdf` and the page plan alone: the
// pages of the source bytes keep their index, each page added by the plan takes the next free
// number, and the plan's reorderings and removals move and drop identities.
std::vector<std::uint64_t> page_identity_list(const OpenDocument& document);

}  // namespace velkora
