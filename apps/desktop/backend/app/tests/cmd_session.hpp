#pragma once
// velkora-cmd as the integration tests drive it: command lines in, answers, events and the log
// out, with the per-user folders of each run under its own temporary folder.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <concepts>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-json/json_text.hpp"

#include "document_fixtures.hpp"

namespace velkora::test_support {

using velkora::Json;

inline Json command(std::string_view name, Json args = Json::object()) {
    return Json{{"cmd", name}, {"args", std::move(args)}};
}
inline Json open_command(const fs::path& path) { return command("open_document", {{"path", path.string()}}); }
inline Json save_as_command(const fs::path& path) { return command("save_as", {{"path", path.string()}}); }
// Answered once every running job (recognition, enhancement) has ended.
inline Json wait_for_jobs() { return Json{{"wait", "jobs"}}; }

struct CmdRun {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output, line by line, in order
    std::vector<Json> answers;       // "ok" or "err" lines, in order
    std::vector<Json> events;        // {"event", "payload"} lines, in order
    std::string log;                 // standard error: the log lines
};

// How a test starts velkora-cmd, besides its per-user folders under the run's folder. Every
// argument is passed as it is, never through a shell.
struct CmdOptions {
    std::vector<std::string> switches{};       // after the program ("--parallel")
    std::map<std::string, std::string> env{};  // variables set for it, over the folders' own
    std::vector<std::string> unset{};          // variables taken out of the test's environment
    bool own_environment = false;              // nothing of the test's environment but `env`
    fs::path folder{};                         // its working folder, when not the test's
    std::vector<std::string> through{};        // a program it runs under ("timeout", "60"), on PATH
    bool json_lines = true;                    // every line it prints is checked to be JSON
};

namespace cmd_start {

// The command line and the environment of velkora-cmd with its folders under `home`.
struct Launch {
    std::vector<std::string> argv, envp;
};

inline Launch launch(const fs::path& home, const CmdOptions& options) {
    std::map<std::string, std::string> env;
    if (!options.own_environment) {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::size_t equals = entry.find('=');
            if (equals != std::string_view::npos) env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
    for (const std::string& name : options.unset) env.erase(name);
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    for (const auto& [name, value] : options.env) env[name] = value;
    Launch out{options.through, {}};
    out.argv.push_back(VELKORA_CMD_PATH);
    out.argv.insert(out.argv.end(), options.switches.begin(), options.switches.end());
    for (const auto& [name, value] : env) out.envp.push_back(name + "=" + value);
    return out;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Starts velkora-cmd with `actions` on its descriptors (then its working folder, so that the
// descriptors' paths are the test's); its id, or -1 and a failure of the test.
inline pid_t spawn(const fs::path& home, const CmdOptions& options, posix_spawn_file_actions_t& actions) {
    Launch started = launch(home, options);
    std::vector<char*> argv = pointers(started.argv), envp = pointers(started.envp);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    EXPECT_EQ(error, 0) << argv[0];
    return error == 0 ? pid : -1;
}

}  // namespace cmd_start

// Standard input given as it is, lines that are no commands included. Never made from a JSON
// value, so that a braced list of lines stays a list of lines.
struct CmdInput {
    template <class Text>
    requires(std::constructible_from<std::string, Text> &&
             !std::same_as<std::remove_cvref_t<Text>, Json>) explicit CmdInput(Text&& input)
        : text(std::forward<Text>(input)) {}
    std::string text;
};

// velkora-cmd over `input`, with its folders under `dir`.
inline CmdRun run_cmd(const TempDir& dir, const CmdInput& input, const CmdOptions& options = {}) {
    write_text(dir / "in.jsonl", input.text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in.jsonl").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = cmd_start::spawn(dir.path(), options, actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    CmdRun out;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
    out.log = read_text(dir / "err.txt");
    out.lines = lines_of(read_text(dir / "out.txt"));
    for (const std::string& text : out.lines) {
        auto line = parse_json(text);
        if (options.json_lines) {
            EXPECT_TRUE(line) << text;
        }
        if (!line) continue;
        (line->contains("event") ? out.events : out.answers).push_back(std::move(*line));
    }
    return out;
}

// velkora-cmd over `lines`, one JSON line each.
inline CmdRun run_cmd(const TempDir& dir, const std::vector<Json>& lines, const CmdOptions& options = {}) {
    std::string input;
    for (const Json& line : lines) input += dump_json(line) + "\n";
    return run_cmd(dir, CmdInput(std::move(input)), options);
}

// The answers of a run that must end cleanly with one answer to each line, events left out.
inline std::vector<Json> run_session(const TempDir& dir, const std::vector<Json>& commands) {
    CmdRun run = run_cmd(dir, commands);
    EXPECT_EQ(run.exit_code, 0) << run.log;
    EXPECT_EQ(run.answers.size(), commands.size()) << run.log;
    return std::move(run.answers);
}

// velkora-cmd fed through a pipe, with its folders under `home`: lines are written when the test
// says and lines read as they come, so that a test can act between them (two processes at once,
// a file changed between two commands). `switches` follow the program ("--parallel"). With
// `address_space`, the program runs under that limit of its address space (RLIMIT_AS, set in the
// child before it starts the program), as on a machine where memory runs out.
class CmdProcess {
public:
    explicit CmdProcess(const fs::path& home, const CmdOptions& options = {},
                        std::optional<rlim_t> address_space = std::nullopt) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const std::string log = (home / "err.txt").string();
        if (address_space) {
            EXPECT_TRUE(options.through.empty() && options.folder.empty());
            pid_ = spawn_limited(*address_space, in, out, log, cmd_start::launch(home, options));
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
            pid_ = cmd_start::spawn(home, options, actions);
            posix_spawn_file_actions_destroy(&actions);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = ::fdopen(in[1], "w");
        output_ = ::fdopen(out[0], "r");
    }
    ~CmdProcess() {
        if (input_) std::fclose(input_);
        if (output_) std::fclose(output_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    CmdProcess(const CmdProcess&) = delete;
    CmdProcess& operator=(const CmdProcess&) = delete;

    void write(const std::string& lines) {
        std::fputs(lines.c_str(), input_);
        std::fflush(input_);
    }
    void send(const Json& line) { write(dump_json(line) + "\n"); }
    std::optional<std::string> read_line() {
        std::string text;
        for (int c; (c = std::fgetc(output_)) != EOF;) {
            if (c == '\n') return text;
            text.push_back(static_cast<char>(c));
        }
        return std::nullopt;
    }
    // The next line that is no event, the events before it added to `events` when given; none
    // once the output ends.
    std::optional<Json> next_answer(std::vector<Json>* events = nullptr) {
        while (auto text = read_line()) {
            auto line = parse_json(*text);
            EXPECT_TRUE(line) << *text;
            if (line && !line->contains("event")) return std::move(*line);
            if (line && events) events->push_back(std::move(*line));
        }
        return std::nullopt;
    }
    // Sends `line` and answers its answer (null once the output ends), the events before it
    // added to `events` when given.
    Json ask(const Json& line, std::vector<Json>* events = nullptr) {
        send(line);
        return next_answer(events).value_or(Json());
    }
    // Ends the input; the exit status once every line is out (the lines left in `rest`).
    int finish(std::vector<std::string>& rest) {
        std::fclose(input_);
        input_ = nullptr;
        while (auto text = read_line()) rest.push_back(*text);
        int status = 0;
        struct rusage usage {};
        ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        peak_kib_ = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends the input and reads nothing: the program goes on with what it was sent.
    void end_input() {
        std::fclose(input_);
        input_ = nullptr;
    }
    // Sends `signal`; the wait status (waitpid's) once the process ends.
    int stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        return status;
    }
    // The most memory the process held at once, in KiB, once finish() has answered.
    long peak_kib() const { return peak_kib_; }
    // The same while it runs, so far (VmHWM); 0 when it cannot be read.
    long peak_kib_so_far() const {
        std::FILE* status = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (status == nullptr) return 0;
        long kib = 0;
        char line[256];
        while (kib == 0 && std::fgets(line, sizeof line, status) != nullptr) std::sscanf(line, "VmHWM: %ld kB", &kib);
        std::fclose(status);
        return kib;
    }

private:
    // The program started as posix_spawn would start it, under the address-space limit. Between the
    // fork and the program only calls safe in the child of a threaded process are made.
    static pid_t spawn_limited(rlim_t address_space, const int (&in)[2], const int (&out)[2], const std::string& log,
                               cmd_start::Launch launch) {
        std::vector<char*> argv = cmd_start::pointers(launch.argv), envp = cmd_start::pointers(launch.envp);
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) ::dup2(err, 2);
        for (int fd : {in[0], in[1], out[0], out[1], err})
            if (fd > 2) ::close(fd);
        const struct rlimit limit { address_space, address_space };
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    pid_t pid_ = -1;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    long peak_kib_ = 0;
};

inline std::vector<Json> events_named(const CmdRun& run, std::string_view name) {
    std::vector<Json> out;
    for (const Json& event : run.events)
        if (event["event"] == name) out.push_back(event["payload"]);
    return out;
}

// The "ok" value that `cmd` answers to `line`; none, and a failure of the test, for any other
// answer.
inline std::optional<Json> ok_answer(CmdProcess& cmd, const Json& line) {
    cmd.send(line);
    auto answer = cmd.next_answer();
    EXPECT_TRUE(answer && answer->contains("ok")) << dump_json(line) << " → " << (answer ? dump_json(*answer) : "");
    if (!answer || !answer->contains("ok")) return std::nullopt;
    return (*answer)["ok"];
}

}  // namespace velkora::test_support
