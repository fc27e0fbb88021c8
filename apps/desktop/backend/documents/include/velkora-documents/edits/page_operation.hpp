#pragma once
// The common body of the page commands (deleting pages, a blank page, rotating, reordering,
// inserting files, appending scans): the operation applied to the parsed PDF and recorded as one
// step of the edit log, with the move of the page-keyed state outside the log through one page
// map, and the rollback of an operation that failed.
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

#include "velkora-json/json_text.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/edits/page_records.hpp"
#include "velkora-documents/edits/page_snapshot.hpp"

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

// Moves both classification lists (sorted again) and, under its lock, the page-keyed maps of the
// recognition state. The edit log names its pages by identity and moves nothing; the current
// page is the caller's.
void move_page_keyed_records(OpenDocument& document, const PageMap& map);

// Records `op` as one undoable step: page state saved, page-keyed state moved through `map`,
// current page moved (when it is gone: the last surviving page), `added` appended to the
// classification lists (sorted, repeats kept), `layout` raised, `op` applied to the parsed PDF
// (the revision rises) and appended to the edit log with the saved state, the page identities
// stored. When applying fails the step is rolled back (roll_back_page_operation) and its error
// answered.
std::expected<void, AppError> record_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                    PageOp op, const PageMap& map, const AddedScans& added = {});

// record_page_operation, then recognition started for the added scan pages and `note` logged
// and set.
std::expected<void, AppError> perform_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                     PageOp op, const PageMap& map, const AddedScans& added,
                                                     std::string note);

// perform_page_operation, then the document's view.
std::expected<Json, AppError> apply_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                                   PageOp op, const PageMap& map, const AddedScans& added,
                                                   std::string note);

// Rolls back an operation that failed with `error`, from the snapshot taken before it (never
// recorded), with undo_page_operation. Answers the error to return: `error`, or
// RollbackFailed ("{error}; откат: {rollback's error}") when the rollback's own rebuild fails too.
AppError roll_back_page_operation(Shell& shell, DocumentServices& services, OpenDocument& document,
                                  PageOpSnapshot snapshot, AppError error);

}  // namespace velkora
