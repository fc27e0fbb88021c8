// The document commands through velkora-cmd, answer by answer against golden JSON lines.

#include <gtest/gtest.h>

#include "document_fixtures.hpp"

using namespace velkora::test_support;

namespace {

// Every occurrence of `from` in `text` replaced by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a `to` that contains `from` cannot loop for
    // ever. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(VelkoraCmdDocuments, AnswersMatchTheGoldenLines) {
    TempDir dir;
    const std::string fixtures = VELKORA_DOCUMENT_FIXTURES;
    const std::string input = replace_all(read_text(fs::path(VELKORA_GOLDEN_DIR) / "documents.in.jsonl"),
                                          "<fixtures>", fixtures);
    write_text(dir / "in.jsonl", input);
    // Fresh data and config folders keep the user's own settings out of the answers.
    const std::string command = "env XDG_DATA_HOME=" + quoted(dir / "data") + " XDG_CONFIG_HOME=" +
                                quoted(dir / "config") + " " + quoted(VELKORA_CMD_PATH) + " < " +
                                quoted(dir / "in.jsonl") + " 2> /dev/null";
    const ToolRun run = run_tool(command, false);
    EXPECT_EQ(run.exit_code, 0);
    // The fixture folder differs between machines, so its path is turned back into the placeholder
    // the golden lines use.
    const std::vector<std::string> answers = lines_of(replace_all(run.out, fixtures, "<fixtures>"));
    const std::vector<std::string> golden = lines_of(read_text(fs::path(VELKORA_GOLDEN_DIR) / "documents.out.jsonl"));
    // Has to stop the test on a difference, because the loop below indexes the answers by the
    // golden count.
    ASSERT_EQ(answers.size(), golden.size()) << run.out;
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(answers[i], golden[i]) << "line " << i + 1;
}
