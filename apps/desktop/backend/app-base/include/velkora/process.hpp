#pragma once
// Starting other programs with an argument vector: never through a shell.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velkora {

// Starts argv[0] (an absolute path) with the arguments, detached: the new process is not a child
// the caller waits for, and it outlives the caller. Error: the system's text (also when the
// program cannot be executed).
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// Runs argv[0] (an absolute path) with the arguments, standard input from /dev/null, and waits
// for it. Answers its exit status (128 + the signal for a program ended by a signal), or the
// system's text when it could not be started.
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv);

}  // namespace velkora
