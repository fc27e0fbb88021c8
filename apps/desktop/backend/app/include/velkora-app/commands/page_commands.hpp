#pragma once
// The commands that change the page list of the active document: delete, insert a blank page,
// rotate, reorder, redact areas, and undo the newest step. Each works under the document's own
// lock to its answer, the document's view.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult delete_pages(const Arguments&, CommandContext&);
CommandResult insert_blank_page(const Arguments&, CommandContext&);
CommandResult rotate_page(const Arguments&, CommandContext&);
CommandResult reorder_pages(const Arguments&, CommandContext&);
CommandResult redact_areas(const Arguments&, CommandContext&);
CommandResult undo(const Arguments&, CommandContext&);

}  // namespace velkora::commands
