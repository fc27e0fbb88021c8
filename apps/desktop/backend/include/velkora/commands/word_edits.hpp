#pragma once
// The commands that correct and delete words of the page the user is looking at.

#include "velkora/commands/command.hpp"

namespace velkora::commands {

CommandResult replace_word(const Arguments&, CommandContext&);
CommandResult delete_words(const Arguments&, CommandContext&);

}  // namespace velkora::commands
