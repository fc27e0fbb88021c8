#pragma once
// The print command: the active document through the system's print dialog to a printer or a
// PDF file.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

// Logs "печать «{name}»: страниц {n}", shows the print dialog and answers null at once; a
// confirmed dialog starts a print job of the chosen pages. Error: that of prepare_print_pages
// ("Файл не открыт").
CommandResult print_document(const Arguments& args, CommandContext& ctx);

}  // namespace velkora::commands
