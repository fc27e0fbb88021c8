#include "velkora-test-support/run_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velkora::testing {
namespace {

// Starts the program with the prepared file actions; the exit status after it ends, or -1.
// `while_running` runs between the start and the wait (it reads the program's output).
template <typename WhileRunning>
int spawn_and_wait(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions,
                   WhileRunning&& while_running) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    while_running(started == 0);
    if (started != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs the program with its standard output, its error output or both into a pipe and the others
// to /dev/null, keeping what came through the pipe.
ToolResult run_with_pipe(const std::vector<std::string>& arguments, bool standard_output, bool error_output) {
    ToolResult result;
    if (arguments.empty()) return result;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (const auto& [descriptor, piped] : {std::pair{1, standard_output}, std::pair{2, error_output}}) {
        if (piped) ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], descriptor);
        else ::posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0);
    }
    result.exit_code = spawn_and_wait(arguments, actions, [&](bool started) {
        ::close(pipe_ends[1]);
        if (started) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
                result.output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe_ends[0]);
    });
    return result;
}

}  // namespace

ToolResult run_tool(const std::vector<std::string>& arguments) { return run_with_pipe(arguments, true, true); }

ToolResult run_tool_for_errors(const std::vector<std::string>& arguments) {
    return run_with_pipe(arguments, false, true);
}

int run_tool_to_file(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    if (arguments.empty()) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    return spawn_and_wait(arguments, actions, [](bool) {});
}

}  // namespace velkora::testing
