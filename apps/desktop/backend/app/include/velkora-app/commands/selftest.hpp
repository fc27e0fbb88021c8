#pragma once
// Support of the self-test of the user interface: environment, memory, screenshots by an outside
// tool, file sizes, printing to a file, and the final report with the exit code.
//
// selftest_env, selftest_snapshot and selftest_finish find the self-test folder on the command
// line ("--samoproverka <folder>") on every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-app/commands/command.hpp"

namespace velkora {

// The resident memory in MiB from the text of /proc/self/status: the second field of the first
// "VmRSS:" line as KiB, divided by 1024; none when there is no such line or number.
std::optional<std::uint64_t> rss_mib_from_status(std::string_view status);

// The snapshot name with every character dropped that is neither alphabetic nor numeric in
// Unicode nor the hyphen-minus.
std::string clean_snapshot_name(std::string_view name);

namespace commands {
CommandResult selftest_env(const Arguments&, CommandContext&);
CommandResult selftest_finish(const Arguments&, CommandContext&);
CommandResult selftest_rss(const Arguments&, CommandContext&);
CommandResult selftest_snapshot(const Arguments&, CommandContext&);
CommandResult selftest_file_size(const Arguments&, CommandContext&);
CommandResult selftest_print_file(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
