#pragma once
// How the program was started: the launch switches, the paths of the open documents and the
// restore list of an update restart, and the start of the launch file's open. All bodies here are
// synchronous commands.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velkora-app/commands/command.hpp"
#include "velkora-app/launch_open.hpp"

namespace velkora {

// The switches, compared exactly (case-sensitive, whole argument); element 0 is the program.
inline constexpr std::string_view kCompareSwitch = "--compare";
inline constexpr std::string_view kSelftestSwitch = "--samoproverka";
inline constexpr std::string_view kProbeSwitch = "--zamer";

// The two arguments after the first "--compare", or none when fewer than two follow it.
std::optional<std::pair<std::string, std::string>> compare_launch_args(std::span<const std::string> argv);

// The argument after the first "--samoproverka", or none when it is the last one.
std::optional<std::string> selftest_launch_arg(std::span<const std::string> argv);

// True when any argument is "--zamer".
bool is_probe_run(std::span<const std::string> argv);

// The file to open at start: none in a comparison or self-test run; else the first argument after
// the program's own path that does not begin with "-" (as UTF-8 text, ill-formed parts replaced).
std::optional<std::string> launch_file_path(std::span<const std::string> argv);

// Starts the open of the launch file in the state that setup handed to the shell, when there is
// a state and a file (velkora-app/launch_open.hpp). Answers whether it started an open.
bool start_launch_open(Shell& shell, LaunchOpen::Hooks hooks = {});

// The file names of the open documents with unsaved changes, in tab order, from the tab
// summaries: it never waits for work on a document (the window asks it before closing).
std::vector<std::string> unsaved_document_names(DocumentServices& services);

namespace commands {
CommandResult launch_path(const Arguments&, CommandContext&);
CommandResult launch_compare(const Arguments&, CommandContext&);
CommandResult launch_selftest(const Arguments&, CommandContext&);
CommandResult launch_probe(const Arguments&, CommandContext&);
CommandResult launch_after_crash(const Arguments&, CommandContext&);
CommandResult open_document_paths(const Arguments&, CommandContext&);
CommandResult unsaved_documents(const Arguments&, CommandContext&);
CommandResult restore_paths_save(const Arguments&, CommandContext&);
CommandResult restore_paths_take(const Arguments&, CommandContext&);
CommandResult app_restart(const Arguments&, CommandContext&);
}  // namespace commands

}  // namespace velkora
