#pragma once
// The update commands on Astra Linux, ALT and RED OS: the check of the update service's feed and
// the installation of the package it offered (velkora-work/updates/linux_update.hpp).

#include "velkora-app/commands/command.hpp"

namespace velkora::commands {

CommandResult update_check_linux(const Arguments&, CommandContext&);
CommandResult update_install_linux(const Arguments&, CommandContext&);

}  // namespace velkora::commands
