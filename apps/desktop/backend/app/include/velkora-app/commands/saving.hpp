#pragma once
// The commands that save the active document or prepare its password for the next save.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult save(const Arguments&, CommandContext&);
CommandResult save_as(const Arguments&, CommandContext&);
CommandResult protect_document(const Arguments&, CommandContext&);
CommandResult unprotect_document(const Arguments&, CommandContext&);

}  // namespace velkora::commands
