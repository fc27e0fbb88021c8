#include "velkora-app-base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

#include "velkora-expected/try.hpp"

extern char** environ;

namespace velkora {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::unexpected<std::error_code> system_error(int error) {
    return std::unexpected(std::error_code(error, std::system_category()));
}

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

// The signal mask empty and the usual signals at their defaults in a program started from here:
// a thread of ours may block signals that another thread takes, or the process ignore SIGPIPE.
void signals_as_new(posix_spawnattr_t& attributes, short flags) {
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

// Spawns with standard input from /dev/null and the signals as new; the caller reaps the child.
std::expected<pid_t, std::error_code> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return system_error(EINVAL);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    signals_as_new(attributes, 0);
    auto args = c_argv(argv);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return system_error(error);
    return pid;
}

}  // namespace

std::expected<void, std::error_code> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return system_error(EINVAL);
    // Everything the children need is prepared before forking: after fork they only call
    // functions that are safe in a child of a multi-threaded process.
    auto args = c_argv(argv);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return system_error(errno);
    const pid_t helper = ::fork();
    if (helper < 0) {
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return system_error(error);
    }
    if (helper == 0) {
        // The helper starts the program as its own child and ends at once, so the program is
        // adopted by init and never becomes a zombie of ours.
        ::close(pipe_fds[0]);
        const pid_t program = ::fork();
        if (program == 0) {
            ::setsid();
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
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
    if (n == static_cast<ssize_t>(sizeof error)) return system_error(error);
    return {};
}

std::expected<int, std::error_code> run_and_wait(const std::vector<std::string>& argv) {
    VELKORA_TRY(auto pid, spawn(argv));
    const int status = wait_for(pid);
    if (status < 0) return system_error(errno);
    return status;
}

}  // namespace velkora

// run_captured: a program in a process group of its own, its output read until it ends.
namespace velkora {
namespace {

constexpr std::size_t kMaxCapturedOut = 64u * 1024 * 1024;
constexpr std::size_t kMaxCapturedErr = 1024u * 1024;
// How long the pipes are still read after the group was killed, for a descendant that left it.
constexpr std::chrono::milliseconds kAfterKill{1000};

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

// Spawns in a new process group, standard input from /dev/null, standard output and error to
// the given descriptors, the signal mask empty and the usual signals at their defaults (the
// program may be started from a process that ignores SIGPIPE).
std::expected<pid_t, int> spawn_in_group(const std::vector<std::string>& argv, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawnattr_setpgroup(&attributes, 0);
    signals_as_new(attributes, POSIX_SPAWN_SETPGROUP);
    auto args = c_argv(argv);
    pid_t pid = 0;
    const int error = argv[0].find('/') == std::string::npos
                          ? ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                          : ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::unexpected(error);
    return pid;
}

// Reads what is there; false at the end of the pipe.
bool drain(int fd, std::string& into, std::size_t limit) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    const std::size_t room = limit > into.size() ? limit - into.size() : 0;
    into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    return true;
}

}  // namespace

std::expected<CapturedRun, AppError> run_captured(const std::vector<std::string>& argv, const CaptureLimits& limits) {
    using Clock = std::chrono::steady_clock;
    if (argv.empty()) return std::unexpected(AppError::of(ErrorKind::System, system_text(EINVAL)));
    Pipe out;
    Pipe err;
    Pipe wake;
    if ((limits.stdout_fd < 0 && !out.open()) || !err.open() || !wake.open())
        return std::unexpected(AppError::of(ErrorKind::System, system_text(errno)));
    auto pid = spawn_in_group(argv, limits.stdout_fd >= 0 ? limits.stdout_fd : out.write.get(), err.write.get());
    if (!pid) return std::unexpected(AppError::of(ErrorKind::System, system_text(pid.error())));
    out.write.reset();
    err.write.reset();
    const int wake_fd = wake.write.get();
    std::stop_callback on_stop(limits.stop, [wake_fd] { (void)!::write(wake_fd, "x", 1); });

    CapturedRun run;
    bool out_open = limits.stdout_fd < 0;
    bool err_open = true;
    std::optional<Clock::time_point> killed_at;
    while (out_open || err_open) {
        if (!killed_at && (limits.stop.stop_requested() || Clock::now() >= limits.deadline)) {
            (limits.stop.stop_requested() ? run.stopped : run.timed_out) = true;
            ::kill(-*pid, SIGKILL);
            killed_at = Clock::now();
        }
        const Clock::time_point until = killed_at ? *killed_at + kAfterKill : limits.deadline;
        if (killed_at && Clock::now() >= until) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        pollfd fds[3] = {{out_open ? out.read.get() : -1, POLLIN, 0},
                         {err_open ? err.read.get() : -1, POLLIN, 0},
                         {killed_at ? -1 : wake.read.get(), POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) break;
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            out_open = drain(out.read.get(), run.out, kMaxCapturedOut);
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            err_open = drain(err.read.get(), run.err, kMaxCapturedErr);
    }
    // The pipes are closed; the program may still be running.
    int status = 0;
    for (pid_t reaped; (reaped = ::waitpid(*pid, &status, WNOHANG)) != *pid;) {
        if (reaped < 0 && errno != EINTR) return std::unexpected(AppError::of(ErrorKind::System, system_text(errno)));
        if (!killed_at && (limits.stop.stop_requested() || Clock::now() >= limits.deadline)) {
            (limits.stop.stop_requested() ? run.stopped : run.timed_out) = true;
            ::kill(-*pid, SIGKILL);
            killed_at = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) run.exit_code = 128 + WTERMSIG(status);
    return run;
}

}  // namespace velkora
