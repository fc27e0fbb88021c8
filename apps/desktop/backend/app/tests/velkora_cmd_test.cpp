// velkora-cmd as a separate process: JSON lines in, JSON lines out, the exit code at the end.

#include <gtest/gtest.h>

#include "velkora-json/json_text.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-app/commands/describe.hpp"
#include "velkora-app/commands/dispatcher.hpp"

#include "app_fixture.hpp"
#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

// Runs velkora-cmd with `input` on standard input and its per-user folders in `dir`; the log is
// the one of its log folder.
CmdRun run_cmd_in(const TempDir& dir, const std::string& input, const CmdOptions& options = {}) {
    CmdRun run = run_cmd(dir, CmdInput(input), options);
    run.log = read_text(dir / "data" / "ru.tolvane.velkora" / "logs" / "velkora.log");
    return run;
}

// The same in a fresh folder.
CmdRun run_cmd(const std::string& input, const CmdOptions& options = {}) {
    TempDir dir;
    return run_cmd_in(dir, input, options);
}

// The file's permission bits as stat(1) prints them.
std::string mode_of(const fs::path& path) {
    return velkora::testing::run_tool({"stat", "-c", "%a", path.string()}).output;
}

}  // namespace

TEST(VelkoraCmd, AnswersOneLinePerCommandAndSurvivesBadLines) {
    const CmdRun run = run_cmd(
        "{\"cmd\":\"app_version\",\"args\":{}}\n"
        "this is not json\n"
        "\n"
        "[\"app_version\"]\n"
        "{\"cmd\":\"go_to_page\",\"args\":{\"page\":-1}}\n"
        "{\"cmd\":\"launch_path\"}\n"
        "{\"cmd\":\"no_such_command\",\"args\":{}}\n"
        "{\"cmd\":\"restore_paths_save\",\"args\":{\"paths\":[\"/home/u/отчёт.pdf\"]}}\n"
        "{\"cmd\":\"restore_paths_take\",\"args\":{}}\n",
        {.switches = {"/home/u/a.pdf"}});
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 8u);
    EXPECT_EQ(run.lines[0], R"({"ok":"0.9.2"})");
    EXPECT_TRUE(run.lines[1].starts_with(R"({"err":"malformed command line: )")) << run.lines[1];
    EXPECT_TRUE(run.lines[2].starts_with(R"({"err":"malformed command line: )")) << run.lines[2];
    EXPECT_EQ(run.lines[3],
              R"({"err":"invalid args `page` for command `go_to_page`: invalid value: integer `-1`, expected u64"})");
    EXPECT_EQ(run.lines[4], R"({"ok":"/home/u/a.pdf"})");
    EXPECT_EQ(run.lines[5], R"({"err":"Command no_such_command not found"})");
    EXPECT_EQ(run.lines[6], R"({"ok":null})");
    EXPECT_EQ(run.lines[7], R"({"ok":["/home/u/отчёт.pdf"]})");
    EXPECT_NE(run.log.find("запуск «Велкоры» 0.9.2, ресурсы: "), std::string::npos);
}

// An unknown name of 50 MB is echoed only in part, cut at a character: the answer stays a line
// of a few hundred bytes.
TEST(VelkoraCmd, AnUnknownCommandOfMegabytesIsEchoedCutShort) {
    std::string name;
    for (int i = 0; i < 25 * 1024 * 1024; ++i) name += "я";  // two bytes each
    const CmdRun run = run_cmd("{\"cmd\":\"" + name + "\",\"args\":{}}\n{\"cmd\":\"app_version\",\"args\":{}}\n");
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_LT(run.lines[0].size(), 400u);
    const auto answer = velkora::parse_json(run.lines[0]);
    ASSERT_TRUE(answer) << run.lines[0].substr(0, 400);
    const std::string text = (*answer)["err"].get<std::string>();
    EXPECT_TRUE(text.starts_with("Command яяя")) << text;
    EXPECT_TRUE(text.ends_with("я… not found")) << text;
    EXPECT_EQ(run.lines[1], R"({"ok":"0.9.2"})");
}

// Two objects on one line are one bad line, answered as such, not the first of them run and
// the second dropped: also when a NUL byte parts them.
TEST(VelkoraCmd, TwoObjectsOnOneLineAreABadLine) {
    const std::string call = R"({"cmd":"app_version"})";
    const CmdRun run = run_cmd(call + call + "\n" + call + " " + call + "\n" + call + '\0' + call + "\n" + call + "\n");
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(run.lines[line].starts_with(R"({"err":"malformed command line: )")) << run.lines[line];
    EXPECT_EQ(run.lines[3], R"({"ok":"0.9.2"})");
}

// A word no page could show is refused at the command, before any document work: 10 000
// characters pass the check (and meet the missing document), one more does not, nor do 20 MB.
TEST(VelkoraCmd, AWordLongerThanAPageCouldShowIsRefused) {
    const auto replace_line = [](const std::string& text) {
        return velkora::dump_json(velkora::Json{{"cmd", "replace_word"},
                                                {"args", {{"wordId", 0}, {"text", text}, {"face", nullptr}}}}) +
               "\n";
    };
    std::string at_limit;
    for (int i = 0; i < 10'000; ++i) at_limit += "ж";
    const CmdRun run = run_cmd(replace_line(at_limit) + replace_line(at_limit + "ж") +
                               replace_line(std::string(20 << 20, 'x')));
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 3u);
    const std::string refusal = R"({"err":"слово длиннее 10000 знаков не поместится на странице"})";
    EXPECT_NE(run.lines[0], refusal);
    EXPECT_EQ(run.lines[1], refusal);
    EXPECT_EQ(run.lines[2], refusal);
}

TEST(VelkoraCmd, SelftestFinishEndsWithItsExitCode) {
    TempDir probe;
    const CmdRun run = run_cmd(
        "{\"cmd\":\"launch_selftest\",\"args\":{}}\n"
        "{\"cmd\":\"selftest_finish\",\"args\":{\"report\":\"{\\\"ok\\\":false}\",\"ok\":false}}\n"
        "{\"cmd\":\"app_version\",\"args\":{}}\n",
        {.switches = {"--samoproverka", probe.path().string()}});
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0], "{\"ok\":\"" + probe.path().string() + "\"}");
    EXPECT_EQ(run.lines[1], R"({"ok":null})");
    EXPECT_EQ(read_text(probe / "samoproverka.json"), R"({"ok":false})");
    EXPECT_NE(run.log.find("самопроверка: есть сбои"), std::string::npos);
}

TEST(VelkoraCmd, LoadsTheFontSetOfTheVendorFolderOrOfVelkoraFontsDir) {
    const std::string selftest_env = "{\"cmd\":\"selftest_env\",\"args\":{}}\n";
    const CmdRun vendor = run_cmd(selftest_env, {.unset = {"VELKORA_FONTS_DIR"}});
    EXPECT_NE(vendor.log.find("шрифты: набор загружен, начертаний 54\n"), std::string::npos) << vendor.log;
    ASSERT_EQ(vendor.lines.size(), 1u);
    EXPECT_NE(vendor.lines[0].find(R"("fonts":null)"), std::string::npos) << vendor.lines[0];

    TempDir fonts;
    fs::copy_file(fs::path(VELKORA_SOURCE_ROOT_DIR) / "vendor/fonts/PTS55F.ttf", fonts / "one.ttf");
    write_text(fonts / "notes.txt", "not a font");
    const CmdRun one = run_cmd(selftest_env, {.env = {{"VELKORA_FONTS_DIR", fonts.path().string()}}});
    EXPECT_NE(one.log.find("шрифты: набор загружен, начертаний 1\n"), std::string::npos) << one.log;
}

// --describe answers without the setup step, so even with no resources at all.
TEST(VelkoraCmd, DescribePrintsTheCommandTable) {
    const CmdRun run = run_cmd("",
                               {.switches = {"--describe"},
                                .env = {{"VELKORA_PDFIUM_PATH", "/nonexistent"}, {"VELKORA_FONTS_DIR", "/nonexistent"}},
                                .json_lines = false});
    EXPECT_EQ(run.exit_code, 0);
    std::string text;
    for (const std::string& line : run.lines) text += line + "\n";
    auto description = velkora::parse_json_strict(text);
    ASSERT_TRUE(description) << description.error().text;
    EXPECT_EQ(velkora::dump_json(*description),
              velkora::dump_json(velkora::describe_protocol(velkora::command_table())));
    EXPECT_TRUE(run.log.empty()) << run.log;
}

TEST(VelkoraCmd, AssistantKeysLiveForTheRunAndItsFilesAreTheOwnersOnly) {
    TempDir dir;
    const CmdRun run = run_cmd_in(
        dir, R"({"cmd":"ai_settings_set","args":{"settings":{"profiles":[{"id":"p1"}]},"keys":{"p1":" sk-test-123 "}}})"
             "\n"
             R"({"cmd":"ai_settings_get","args":{}})"
             "\n");
    ASSERT_EQ(run.lines.size(), 2u);
    for (const std::string& line : run.lines) {
        EXPECT_EQ(line.find("sk-test"), std::string::npos) << line;
        EXPECT_NE(line.find(R"("hasKey":{"p1":true})"), std::string::npos) << line;
    }
    const fs::path config = dir / "config" / "ru.tolvane.velkora";
    EXPECT_EQ(mode_of(config / "ai.json"), "600\n");
    EXPECT_EQ(mode_of(config), "700\n");
    EXPECT_NE(velkora::testing::run_tool({"grep", "-r", "-q", "--exclude=in.jsonl", "sk-test-123", dir.path().string()})
                  .exit_code,
              0);
}
