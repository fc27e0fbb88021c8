#pragma once
// velkora-cmd as the integration tests drive it: command lines in, answers, events and the log
// out, with the per-user folders of each run under its own temporary folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document_fixtures.hpp"
#include "velkora-json/json_text.hpp"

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
    std::vector<Json> answers;  // "ok" or "err" lines, in order
    std::vector<Json> events;   // {"event", "payload"} lines, in order
    std::string log;            // standard error: the log lines
};

// velkora-cmd over `lines`, with its folders under `dir`; `env` is prefixed to the command as
// settings of the environment ("NAME='value' ..."), `switches` follow the program ("--parallel").
inline CmdRun run_cmd(const TempDir& dir, const std::vector<Json>& lines, const std::string& env = "",
                      const std::string& switches = "") {
    std::string input;
    for (const Json& line : lines) input += dump_json(line) + "\n";
    write_text(dir / "in.jsonl", input);
    const ToolRun run = run_tool("env XDG_DATA_HOME=" + quoted(dir / "data") + " XDG_CONFIG_HOME=" +
                                     quoted(dir / "config") + " " + env + " " + quoted(VELKORA_CMD_PATH) + " " + switches + " < " +
                                     quoted(dir / "in.jsonl") + " 2> " + quoted(dir / "err.txt"),
                                 false);
    CmdRun out;
    out.exit_code = run.exit_code;
    out.log = read_text(dir / "err.txt");
    for (const std::string& text : lines_of(run.out)) {
        auto line = parse_json(text);
        EXPECT_TRUE(line) << text;
        if (!line) continue;
        (line->contains("event") ? out.events : out.answers).push_back(std::move(*line));
    }
    return out;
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
    explicit CmdProcess(const fs::path& home, const std::vector<std::string>& switches = {},
                        std::optional<rlim_t> address_space = std::nullopt) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string log = (home / "err.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> env{"XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string()};
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments{VELKORA_CMD_PATH};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (address_space) {
            pid_ = spawn_limited(*address_space, in, out, log, argv, envp);
        } else {
            EXPECT_EQ(posix_spawn(&pid_, VELKORA_CMD_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
        }
        posix_spawn_file_actions_destroy(&actions);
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
        struct rusage usage{};
        ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        peak_kib_ = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
                               std::vector<char*>& argv, std::vector<char*>& envp) {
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
        ::execve(VELKORA_CMD_PATH, argv.data(), envp.data());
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
