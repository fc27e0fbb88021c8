// The user's own settings and state files as things that are no files: a link to an endless
// device, a pipe without a writer, a socket and a folder. velkora-cmd starts, reads each as an
// unreadable file and answers at once.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

// Seconds a run may take before it is stopped; the run itself needs a small part of them, while
// a blocked open or an endless read never ends.
constexpr int kRunLimitSeconds = 300;

const std::string kChatId = "ba7816bf8f01cfea414140de5dae2223";

void link_to_zero(const fs::path& path) { fs::create_symlink("/dev/zero", path); }
void make_pipe(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void make_folder(const fs::path& path) { fs::create_directory(path); }
}  // namespace

TEST(StateFiles, SettingsChatsRestoreListAndLogThatAreNoFilesAreReadAsUnreadable) {
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
        {"/dev/zero", link_to_zero}, {"pipe", make_pipe}, {"socket", leave_socket_node}, {"folder", make_folder}};
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const fs::path config = dir / "config/ru.tolvane.velkora";
        const fs::path data = dir / "data/ru.tolvane.velkora";
        for (const fs::path& folder : {config, data / "ai/chats", data / "logs"}) fs::create_directories(folder);
        for (const fs::path& file : {config / "ai.json", config / "ai-keys.json", config / "restore.json",
                                     data / "ai/chats" / (kChatId + ".json"), data / "logs/velkora.log"})
            make(file);

        const CmdRun run = run_cmd(dir,
                                   {command("app_version"), command("ai_settings_get"), command("ai_chat_list"),
                                    command("ai_chat_load", {{"id", kChatId}}), command("restore_paths_take")},
                                   {.through = {"timeout", std::to_string(kRunLimitSeconds)}});
        ASSERT_EQ(run.exit_code, 0) << run.log;
        ASSERT_EQ(run.answers.size(), 5u) << run.log;
        EXPECT_TRUE(run.answers[0].contains("ok")) << run.answers[0];
        EXPECT_EQ(run.answers[1]["ok"]["settings"]["profiles"], Json::array()) << run.answers[1];
        EXPECT_EQ(run.answers[2]["ok"], Json::array()) << run.answers[2];
        EXPECT_TRUE(run.answers[3].contains("err")) << run.answers[3];
        EXPECT_EQ(run.answers[4]["ok"], Json::array()) << run.answers[4];
    }
}
