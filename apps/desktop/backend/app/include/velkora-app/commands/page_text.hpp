#pragma once
// The commands of page sizes, page text and search. Each holds its document's lock for its
// whole run; `search` also while it builds the word layer of every page. The "_of" variants serve any
// open or hidden document by id ("Документ закрыт" when there is none); the others the active
// tab ("Файл не открыт").

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult page_sizes(const Arguments&, CommandContext&);
CommandResult page_sizes_of(const Arguments&, CommandContext&);
CommandResult page_text(const Arguments&, CommandContext&);
CommandResult page_text_of(const Arguments&, CommandContext&);
CommandResult search(const Arguments&, CommandContext&);

}  // namespace velkora::commands
