#pragma once
// The export of the active document to Markdown.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

// Answers the path as given. Errors: "Файл не открыт"; the texts of document_bytes and of
// write_markdown_export.
CommandResult export_markdown(const Arguments&, CommandContext&);

}  // namespace velkora::commands
