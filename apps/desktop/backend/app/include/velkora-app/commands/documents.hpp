#pragma once
// The commands of the document tabs and of page pictures.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

// Tabs: open, list, switch, page through, close.
CommandResult open_document(const Arguments&, CommandContext&);
CommandResult document_tabs(const Arguments&, CommandContext&);
CommandResult activate_document(const Arguments&, CommandContext&);
CommandResult go_to_page(const Arguments&, CommandContext&);
CommandResult set_page(const Arguments&, CommandContext&);
CommandResult refresh(const Arguments&, CommandContext&);
CommandResult close_document(const Arguments&, CommandContext&);

// Page pictures and the word layer of one page.
CommandResult page_thumbnail(const Arguments&, CommandContext&);
CommandResult page_render(const Arguments&, CommandContext&);
CommandResult page_render_of(const Arguments&, CommandContext&);

}  // namespace velkora::commands
