#pragma once
// Page operations and redactions as kinds of edits of the edit log (velkora-documents/
// edit_log.hpp): how each goes into a parsed document, and how a page operation moves the
// identities of the pages.

#include <cstdint>
#include <expected>

#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-documents/edit_log.hpp"

namespace velkora {

// Replays the operation onto the target and moves its page identities as the pages move: a
// page added takes the next free identity, a removed page's identity goes. Error: the
// operation's PDF error.
std::expected<void, AppError> apply(EditTarget& target, const PageOp& op, const EditServices& services);

// Burns the redaction into its page: the new page picture with its text layer first, for a
// whole-page scan, then the areas. Error: the missing page; the PDF error.
std::expected<void, AppError> apply(EditTarget& target, const PageEdits& edit, const EditServices& services);

// Neither puts anything back beside the replay: their undo restores the page state of their step.
void take_back(OpenDocument& document, const PageOp& op);
void take_back(OpenDocument& document, const PageEdits& edit);

// The identities as the operation leaves the pages, without a document.
void follow_pages(PageIdentities& pages, const PageOp& op);

// How many pages the operation adds (below zero: removes).
std::int64_t page_count_change(const PageOp& op);

}  // namespace velkora
