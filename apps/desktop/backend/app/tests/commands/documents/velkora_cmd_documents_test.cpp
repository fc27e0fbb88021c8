// The document commands through velkora-cmd, answer by answer against golden JSON lines.

#include <gtest/gtest.h>

#include "velkora-test-support/run_tool.hpp"

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

// Every occurrence of `from` in `text` replaced by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(VelkoraCmdDocuments, AnswersMatchTheGoldenLines) {
    TempDir dir;
    const std::string fixtures = VELKORA_DOCUMENT_FIXTURES;
    const std::string input = replace_all(read_text(fs::path(VELKORA_GOLDEN_DIR) / "documents.in.jsonl"), "<fixtures>",
                                          fixtures);
    const CmdRun run = run_cmd(dir, CmdInput(input));
    EXPECT_EQ(run.exit_code, 0);
    // The answers only: the recognition of the scans sends its events while the lines go on.
    std::vector<std::string> answers;
    for (const std::string& line : run.lines)
        if (!line.starts_with(R"({"event":)")) answers.push_back(replace_all(line, fixtures, "<fixtures>"));
    const std::vector<std::string> golden = lines_of(read_text(fs::path(VELKORA_GOLDEN_DIR) / "documents.out.jsonl"));
    ASSERT_EQ(answers.size(), golden.size()) << run.log;
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(answers[i], golden[i]) << "line " << i + 1;
}

namespace {

std::string picture_line(const std::string& address, const fs::path& out, int id) {
    return velkora::dump_json(velkora::Json{{"id", id}, {"picture", address}, {"out", out.string()}}) + "\n";
}

}  // namespace

// The harness's picture line answers what the window's page route answers and writes the PNG;
// it draws pages as pdftoppm does, a rotated page included.
TEST(VelkoraCmdPictures, PictureLinesWriteThePagesOfAnAddress) {
    TempDir dir;
    std::string lines;
    for (const char* name : {"text.pdf", "rotated.pdf"})
        lines += velkora::dump_json(
                     velkora::Json{{"cmd", "open_document"}, {"args", {{"path", fixture(name).string()}}}}) +
                 "\n";
    lines += picture_line("velkora://localhost/page/1/1/640?v=0", dir / "text-2.png", 1);
    lines += picture_line("velkora://localhost/thumb/2/0/500?v=0", dir / "rotated.png", 2);
    lines += picture_line("velkora://localhost/page/1/0/640?v=7", dir / "stale.png", 3);
    lines += picture_line("/page/9/0/640", dir / "none.png", 4);
    const CmdRun run = run_cmd(dir, CmdInput(lines));
    ASSERT_EQ(run.exit_code, 0) << run.log;
    const std::vector<std::string>& answers = run.lines;
    ASSERT_EQ(answers.size(), 6u) << run.log;
    EXPECT_EQ(answers[2], R"({"id":1,"ok":{"status":200,"cacheControl":"private, max-age=600"}})");
    EXPECT_EQ(answers[3], R"({"id":2,"ok":{"status":200,"cacheControl":"private, max-age=600"}})");
    // An address of another revision gets today's picture, never kept for that address.
    EXPECT_EQ(answers[4], R"({"id":3,"ok":{"status":200,"cacheControl":"no-store"}})");
    EXPECT_EQ(answers[5], R"({"id":4,"err":"Документ закрыт"})");
    EXPECT_FALSE(fs::exists(dir / "none.png"));
    expect_matches_pdftoppm(read_text(dir / "text-2.png"), fixture("text.pdf"), 1, false);
    expect_matches_pdftoppm(read_text(dir / "rotated.png"), fixture("rotated.pdf"), 0, true);
}

// A page turned by the page command is drawn turned under the new revision's address, as
// pdftoppm draws the saved file.
TEST(VelkoraCmdPictures, ATurnedPageIsDrawnAsItIsSaved) {
    TempDir dir;
    const auto command = [](const char* name, velkora::Json args) {
        return velkora::dump_json(velkora::Json{{"cmd", name}, {"args", std::move(args)}}) + "\n";
    };
    std::string lines = command("open_document", {{"path", fixture("text.pdf").string()}});
    lines += command("rotate_page", {{"page", 0}, {"delta", 90}});
    lines += picture_line("velkora://localhost/page/1/0/640?v=1", dir / "turned.png", 1);
    lines += command("save_as", {{"path", (dir / "turned.pdf").string()}});
    const CmdRun run = run_cmd(dir, CmdInput(lines));
    ASSERT_EQ(run.exit_code, 0) << run.log;
    const std::vector<std::string>& answers = run.lines;
    ASSERT_EQ(answers.size(), 4u) << run.log;
    EXPECT_EQ(answers[2], R"({"id":1,"ok":{"status":200,"cacheControl":"private, max-age=600"}})");
    ASSERT_TRUE(fs::exists(dir / "turned.pdf")) << answers[3];
    expect_matches_pdftoppm(read_text(dir / "turned.png"), dir / "turned.pdf", 0, true);
}

// Quotes, guillemets and spaces in the paths of a run (its folders, its working folder, the files
// it opens and writes) reach velkora-cmd as they are.
TEST(VelkoraCmdDocuments, QuotesAndSpacesInPathsReachTheProgramAsTheyAre) {
    TempDir dir;
    const fs::path folder = dir / "l'été d'un «дня»";
    fs::create_directories(folder);
    const fs::path file = folder / "отчёт 'черновик'.pdf";
    fs::copy_file(fixture("text.pdf"), file);
    const fs::path saved = folder / "копия 'итог'.pdf";
    const CmdRun run = run_cmd(dir, {open_command(file), save_as_command(saved)},
                               {.env = {{"XDG_DATA_HOME", (folder / "data").string()}}, .folder = folder});
    ASSERT_EQ(run.exit_code, 0) << run.log;
    ASSERT_EQ(run.answers.size(), 2u) << run.log;
    EXPECT_EQ(run.answers[0]["ok"]["path"], file.string()) << run.answers[0];
    EXPECT_TRUE(run.answers[1].contains("ok")) << run.answers[1];
    const auto text = [](const fs::path& pdf) { return velkora::testing::run_tool({"pdftotext", pdf.string(), "-"}); };
    EXPECT_EQ(text(saved).output, text(fixture("text.pdf")).output);
    EXPECT_TRUE(fs::exists(folder / "data" / "ru.tolvane.velkora" / "logs" / "velkora.log"));
}
