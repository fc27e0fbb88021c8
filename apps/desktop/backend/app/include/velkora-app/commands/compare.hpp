#pragma once
// The comparison commands: start a job, read its status, result and texts, cancel it, close it
// and write its report. Reading commands work on copies taken under the comparison lock; no
// lock is held while a report is made or written.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult compare_start(const Arguments&, CommandContext&);
CommandResult compare_status(const Arguments&, CommandContext&);
CommandResult compare_result(const Arguments&, CommandContext&);
CommandResult compare_text(const Arguments&, CommandContext&);
CommandResult compare_cancel(const Arguments&, CommandContext&);
CommandResult compare_close(const Arguments&, CommandContext&);
CommandResult compare_export(const Arguments&, CommandContext&);

}  // namespace velkora::commands
