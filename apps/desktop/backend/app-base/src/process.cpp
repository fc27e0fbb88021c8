#include "velkora/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace velkora {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Spawns with standard input from /dev/null; the caller reaps the child.
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(system_text(EINVAL));
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto args = c_argv(argv);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::unexpected(system_text(error));
    return pid;
}

}  // namespace

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(system_text(EINVAL));
    // Everything the children need is prepared before forking: after fork they only call
    // functions that are safe in a child of a multi-threaded process.
    auto args = c_argv(argv);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    const pid_t helper = ::fork();
    if (helper < 0) {
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::unexpected(system_text(error));
    }
    if (helper == 0) {
        // The helper starts the program as its own child and ends at once, so the program is
        // adopted by init and never becomes a zombie of ours.
        ::close(pipe_fds[0]);
        const pid_t program = ::fork();
        if (program == 0) {
            ::setsid();
            const int null_fd = ::open("/dev/null", O_RDONLY);
            if (null_fd >= 0) ::dup2(null_fd, 0);
            ::execv(args[0], args.data());
            const int error = errno;
            (void)!::write(pipe_fds[1], &error, sizeof error);
            ::_exit(127);
        }
        if (program < 0) {
            const int error = errno;
            (void)!::write(pipe_fds[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(pipe_fds[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(pipe_fds[0]);
    wait_for(helper);
    if (n == static_cast<ssize_t>(sizeof error)) return std::unexpected(system_text(error));
    return {};
}

std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv) {
    auto pid = spawn(argv);
    if (!pid) return std::unexpected(std::move(pid.error()));
    const int status = wait_for(*pid);
    if (status < 0) return std::unexpected(system_text(errno));
    return status;
}

}  // namespace velkora
