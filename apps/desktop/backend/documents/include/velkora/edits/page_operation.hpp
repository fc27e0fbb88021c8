#pragma once
// The common body of the commands that add or remove pages (deleting pages, a blank page,
// inserting files, appending scans), and the pieces the other page commands share with it: the
// move of every page-keyed record of a document through one page map, and the rollback of an
// operation whose rebuild failed.
//
// Threads: runs inside a command that holds the document's lock; the lock of the document's
// recognition state is taken after it, for the move of its maps and the storing of the page
// identities only, and never held across a rebuild.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velkora/edits/page_records.hpp"
#include "velkora/edits/page_snapshot.hpp"
#include "velkora/errors/app_error.hpp"
#include "velkora-json/json_text.hpp"

namespace velkora {

class Shell;
struct DocumentServices;
struct OpenDocument;

// Where a page of the old numbering goes: its new index, or none when it is gone. A page map
// never sends two old pages to the same new index.
using PageMap = std::function<std::optional<std::uint64_t>(std::uint64_t)>;

// The scanned pages among the added ones, in the new numbering.
struct AddedScans {
    std::vector<std::uint64_t> ocr_pages;   // pages holding a scan
    std::vector<std::uint64_t> scan_pages;  // whole-page scans
};

// Moves the page of every word edit (dropping those whose page is gone), the enhanced pictures
// and angles, both classification lists (sorted again), the page edits and, under its lock, the
// page-keyed maps of the recognition state. Groups and the current page are the caller's.
void move_page_keyed_records(OpenDocument& document, const PageMap& map);

// Records `op` as one undoable step: snapshot, page-keyed records moved through `map`, word-edit
// groups emptied, current page moved (when it is gone: the last surviving page), `op` appended to
// the plan, `added` appended to the classification lists (sorted, repeats kept), `layout`
// raised, rebuild. On success: page identities stored, the snapshot pushed, recognition started
// for the added scan pages, `note` logged and set. On a failed rebuild the step is rolled back
// (roll_back_page_operation) and its error answered.
std::expected<void, AppError> perform_page_operation(Shell& shell, DocumentServices& services,
                                                     OpenDocument& document, PageOp op,
                                                     const PageMap& map, const AddedScans& added,
                                                     std::string note);

// perform_page_operation, then the document's view.
std::expected<Json, AppError> apply_page_operation(Shell& shell, DocumentServices& services,
                                                   OpenDocument& document, PageOp op,
                                                   const PageMap& map, const AddedScans& added,
                                                   std::string note);

// Rolls back an operation whose rebuild failed with `error`, from the snapshot taken before it
// (never pushed), with undo_page_operation. Answers the error to return: `error`, or
// RollbackFailed ("{error}; откат: {rollback's error}") when the rollback's own rebuild fails too.
AppError roll_back_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                  PageOpSnapshot snapshot, AppError error);

}  // namespace velkora
