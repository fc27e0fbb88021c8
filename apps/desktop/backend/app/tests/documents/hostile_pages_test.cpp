// PDFs of a few kilobytes whose pages of real operators would take a reader or PDFium without
// end, made by a script in the test's folder and deleted with it: velkora-cmd runs under a 2 GB
// address-space limit (a 4 GB one once ended the whole program drawing them), answers the
// thumbnail and the picture of a page it refuses as blank paper with the reason, and answers the
// next command; a form painted thousands of times is refused once for the whole file; and inline
// pictures count toward a page's operations.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cmd_session.hpp"
#include "velkora-test-support/test_names.hpp"

using namespace velkora::test_support;

namespace {

// The address space velkora-cmd may take. AddressSanitizer reserves terabytes of shadow memory
// for itself, so its builds run without the limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::optional<rlim_t> kAddressSpace = std::nullopt;
#else
const std::optional<rlim_t> kAddressSpace = rlim_t{2} << 30;
#endif

std::string answer_error(const Json& answer) {
    return answer.contains("err") ? answer["err"].get<std::string>() : std::string();
}

// The hostile file of `kind` made by the script in `dir`, and a home folder beside it.
struct Made {
    fs::path file, home;
};

Made make_hostile(const TempDir& dir, const std::string& kind) {
    const Made made{dir / (kind + ".pdf"), dir / kind};
    EXPECT_EQ(run_tool("/usr/bin/python3 " + quoted(VELKORA_HOSTILE_PAGES_SCRIPT) + " " + quoted(made.file) + " " + kind)
                  .exit_code,
              0);
    EXPECT_LT(fs::file_size(made.file), std::uintmax_t{1} << 20);
    fs::create_directory(made.home);
    return made;
}

Json picture_line(const std::string& address, const fs::path& out) {
    return Json{{"picture", address}, {"out", out.string()}};
}

// The colours of a PNG's pixels as pdftoppm's reader sees them: read back through pngtopnm and
// counted by how many differ from white.
std::size_t non_white_pixels(const fs::path& png) {
    const ToolRun run = run_tool("pngtopnm " + quoted(png) + " | pnmnoraw | tail -n +4 | tr ' ' '\\n' | grep -cv '^255$'");
    return static_cast<std::size_t>(std::stoul(run.out.empty() ? "0" : run.out));
}

struct Hostile {
    std::string kind;
    int pages;
    std::string reason;  // in the page's picture error and the log
};

class HostilePages : public ::testing::TestWithParam<Hostile> {};

}  // namespace

// The thumbnail and the picture of the first page are blank paper of the page's size, the page's
// render and the view carry the reason the window shows for a page that failed to draw, the log
// names the page, and the program answers the command after them.
TEST_P(HostilePages, AreAnsweredAsBlankPaperWithTheReasonWithinTwoGigabytes) {
    const Hostile& hostile = GetParam();
    TempDir dir;
    const auto [file, home] = make_hostile(dir, hostile.kind);
    const fs::path page = dir / "page.png", band = dir / "band.png";
    CmdProcess cmd(home, {}, kAddressSpace);
    cmd.send(open_command(file));
    const Json opened = cmd.next_answer().value_or(Json());
    cmd.send(command("page_thumbnail", {{"page", 0}}));
    const Json thumbnail = cmd.next_answer().value_or(Json());
    cmd.send(picture_line("velkora://localhost/page/1/0/800?v=0", page));
    const Json picture = cmd.next_answer().value_or(Json());
    cmd.send(picture_line("velkora://localhost/band/1/0/800/100/50?v=0", band));
    const Json banded = cmd.next_answer().value_or(Json());
    cmd.send(command("page_render", {{"page", 0}}));
    const Json render = cmd.next_answer().value_or(Json());
    cmd.send(command("app_version"));
    const Json next = cmd.next_answer().value_or(Json());
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");

    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    EXPECT_EQ(opened["ok"]["pageCount"], hostile.pages);
    const std::string shown = "Страница не отрисована: файл повреждён: " + hostile.reason;
    EXPECT_EQ(opened["ok"]["renderError"], shown);
    ASSERT_TRUE(thumbnail.contains("ok")) << thumbnail;
    EXPECT_TRUE(thumbnail["ok"].get<std::string>().starts_with("data:image/png;base64,"));
    ASSERT_TRUE(picture.contains("ok")) << picture << log;
    const ToolRun size = run_tool("pngtopnm " + quoted(page) + " | head -c 20 | sed -n 2p");
    EXPECT_EQ(size.out, "800 1132\n");
    EXPECT_EQ(non_white_pixels(page), 0u);
    ASSERT_TRUE(banded.contains("ok")) << banded;
    EXPECT_EQ(run_tool("pngtopnm " + quoted(band) + " | head -c 20 | sed -n 2p").out, "800 50\n");
    ASSERT_TRUE(render.contains("ok")) << render;
    EXPECT_EQ(render["ok"]["renderError"], shown);
    EXPECT_TRUE(next.contains("ok")) << next << log;
    EXPECT_NE(log.find(fmt::format("«{}.pdf»: страница 1 не нарисована: файл повреждён: {}", hostile.kind, hostile.reason)),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostilePages,
    ::testing::Values(Hostile{"nested-forms", 20, "содержимое страницы слишком сложное (форма 4 0 R)"},
                      Hostile{"shared-text", 200, "на странице слишком много операций показа текста"},
                      Hostile{"content-array", 1, "на странице слишком много операций показа текста"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return velkora::test_support::case_name(info.param.kind); });

// 200 pages each paint one form of 50 000 path operations 4000 times: the open and the search
// refuse every page with the form named once for the whole file, and the form is never painted
// 4000 times on each page (which took minutes); a page of the file is answered as blank paper.
TEST(HostileForms, AFormPaintedThousandsOfTimesIsRefusedOnceForTheWholeFile) {
    TempDir dir;
    const auto [file, home] = make_hostile(dir, "painted-forms");
    CmdProcess cmd(home, {}, kAddressSpace);
    cmd.send(open_command(file));
    const Json opened = cmd.next_answer().value_or(Json());
    cmd.send(command("search", {{"query", "the"}}));
    const Json searched = cmd.next_answer().value_or(Json());
    cmd.send(command("page_thumbnail", {{"page", 199}}));
    const Json thumbnail = cmd.next_answer().value_or(Json());
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");
    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    EXPECT_EQ(opened["ok"]["pageCount"], 200);
    ASSERT_TRUE(searched.contains("ok")) << searched;
    EXPECT_TRUE(searched["ok"]["hits"].empty());
    EXPECT_TRUE(thumbnail.contains("ok")) << thumbnail;
    const std::string refused =
        "«painted-forms.pdf»: не прочитаны страницы 1–200: файл повреждён: содержимое страницы слишком сложное "
        "(форма 3 0 R)";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    std::size_t named = 0;
    for (std::size_t at = log.find("форма 3 0 R"); at != std::string::npos; at = log.find("форма 3 0 R", at + 1)) ++named;
    // Once at the open, once for the thumbnail's page.
    EXPECT_EQ(named, 2u) << log;
}

// 100 pages share one stream of 200 000 text runs between 200 000 inline pictures: the pictures
// count toward the page's operations, so each page is refused with its reason, once for all of
// them, and the search does not read them again.
TEST(HostileForms, InlinePicturesCountTowardThePageOperations) {
    TempDir dir;
    const auto [file, home] = make_hostile(dir, "inline-images");
    CmdProcess cmd(home, {}, kAddressSpace);
    cmd.send(open_command(file));
    const Json opened = cmd.next_answer().value_or(Json());
    cmd.send(command("search", {{"query", "the"}}));
    const Json searched = cmd.next_answer().value_or(Json());
    std::vector<std::string> rest;
    EXPECT_EQ(cmd.finish(rest), 0);
    const std::string log = read_text(home / "err.txt");
    ASSERT_TRUE(opened.contains("ok")) << opened << log;
    ASSERT_TRUE(searched.contains("ok")) << searched;
    EXPECT_TRUE(searched["ok"]["hits"].empty());
    EXPECT_NE(log.find("«inline-images.pdf»: не прочитаны страницы 1–100: файл повреждён: на странице слишком много "
                       "операций"),
              std::string::npos)
        << log;
}
