#pragma once
// The enhancement of the active document's scans and the return to the scans as they were.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

// Starts a run over the whole-page scans, or applies a stored result at once. Answers the
// DocumentView. Errors: "Файл не открыт", "В файле нет страниц-сканов целиком, улучшать
// нечего", "Улучшение уже идёт", the texts of document_bytes and of the rebuild, the system's
// text when the run's thread cannot start.
CommandResult enhance_document(const Arguments&, CommandContext&);

// Switches the stored pictures off (the result stays). Errors: "Файл не открыт", the rebuild's
// text, EnhancementSaved when nothing is applied because a save put the enhanced pictures into
// the file.
CommandResult restore_original(const Arguments&, CommandContext&);

}  // namespace velkora::commands
