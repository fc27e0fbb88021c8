#pragma once
// The scanning commands: the search, a scanner by address, a scan, and what becomes of the
// scanned pages (a new tab, pages appended, or dropped). The three that wait on scanners run as
// jobs of the Scanning area, so that quitting stops them instead of waiting for a scanner.

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult scan_devices(const Arguments&, CommandContext&);
CommandResult scan_add_address(const Arguments&, CommandContext&);
CommandResult scan_run(const Arguments&, CommandContext&);
CommandResult scan_open(const Arguments&, CommandContext&);
CommandResult scan_append(const Arguments&, CommandContext&);
CommandResult scan_discard(const Arguments&, CommandContext&);
CommandResult scan_wia(const Arguments&, CommandContext&);

}  // namespace velkora::commands
