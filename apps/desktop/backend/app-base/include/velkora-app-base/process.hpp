#pragma once
// Starting other programs with an argument vector: never through a shell.

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

// Starts argv[0] (an absolute path) with the arguments, detached: the new process is not a child
// the caller waits for, and it outlives the caller. Error: the system's code (also when the
// program cannot be executed).
std::expected<void, std::error_code> spawn_detached(const std::vector<std::string>& argv);

// Runs argv[0] (an absolute path) with the arguments, standard input from /dev/null, and waits
// for it. Answers its exit status (128 + the signal for a program ended by a signal), or the
// system's code when it could not be started.
std::expected<int, std::error_code> run_and_wait(const std::vector<std::string>& argv);

// The bounds and the output of run_captured.
struct CaptureLimits {
    // When the program (its whole process group) is killed.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::stop_token stop;
    // When 0 or more, the program's standard output goes to this descriptor instead of `out`.
    int stdout_fd = -1;
};

struct CapturedRun {
    int exit_code = -1;      // 128 + the signal for a program ended by a signal
    std::string out;         // standard output (the first 64 MiB), unless it went to stdout_fd
    std::string err;         // standard error (the first 1 MiB)
    bool timed_out = false;  // the deadline passed and the process group was killed
    bool stopped = false;    // a stop came and the process group was killed
};

// Runs argv[0] (searched on PATH when it holds no "/") in a process group of its own, with
// standard input from /dev/null and the signals at their defaults, collects its output and
// waits for it. At the deadline or a stop the whole group is killed. Error: System with the
// system's text when the program cannot be started.
std::expected<CapturedRun, AppError> run_captured(const std::vector<std::string>& argv, const CaptureLimits& limits);

}  // namespace velkora
