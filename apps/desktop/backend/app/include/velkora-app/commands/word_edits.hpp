#pragma once
// The commands that correct and delete words of the page the user is looking at, and the
// catalogue of the faces a correction can be printed in.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult replace_word(const Arguments&, CommandContext&);
CommandResult delete_words(const Arguments&, CommandContext&);
CommandResult font_catalog(const Arguments&, CommandContext&);

}  // namespace velkora::commands
