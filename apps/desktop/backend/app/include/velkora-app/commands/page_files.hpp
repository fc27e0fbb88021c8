#pragma once
// The commands that make new files from pages and put the pages of files into documents:
// merging into a new tab, splitting and extracting into files, inserting files.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult merge_files(const Arguments&, CommandContext&);
CommandResult split_document(const Arguments&, CommandContext&);
CommandResult extract_pages(const Arguments&, CommandContext&);
CommandResult insert_files(const Arguments&, CommandContext&);

}  // namespace velkora::commands
