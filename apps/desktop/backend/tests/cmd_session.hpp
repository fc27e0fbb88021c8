#pragma once
// velkora-cmd as the integration tests drive it: command lines in, answers, events and the log
// out, with the per-user folders of each run under its own temporary folder.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "documents/document_fixtures.hpp"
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

inline std::vector<Json> events_named(const CmdRun& run, std::string_view name) {
    std::vector<Json> out;
    for (const Json& event : run.events)
        if (event["event"] == name) out.push_back(event["payload"]);
    return out;
}

}  // namespace velkora::test_support
