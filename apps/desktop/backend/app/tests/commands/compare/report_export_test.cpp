// The PDF report of a finished comparison, written by compare_export with the real font set over
// the contract fixtures, and checked with qpdf, pdftotext, pdfinfo and pdftoppm.

#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkora-compare/text.hpp"
#include "velkora-pdf/new_file.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-work/compare/report_pdf.hpp"

#include "compare_fixtures.hpp"

using namespace velkora;
using namespace velkora::test_support;
using velkora::testing::run_tool;

namespace {

// Starts from the loaders of missing_engines() and puts back only the default font loader. The PDF
// report can then be written, while the other engines stay as missing_engines() leaves them.
EngineLoaders engines_with_fonts() {
    EngineLoaders loaders = missing_engines();
    loaders.load_fonts = default_engine_loaders().load_fonts;
    return loaders;
}

Json file_source(const std::string& name) { return {{"kind", "file"}, {"path", compare_fixture(name).string()}}; }

// What the three commands gave. A failed start leaves id at 0 and a failed compare_result leaves
// result null. The answer of compare_export is kept unchecked, so a test can expect either the
// written path or a refusal.
struct Exported {
    std::uint64_t id = 0;
    Json result;
    CommandResult answer;
};

Json path_source(const std::string& path) { return {{"kind", "file"}, {"path", path}}; }

// Compares two files, waits for the worker, and exports the PDF report to `path`.
Exported export_pdf(Harness& h, const std::string& a, const std::string& b, const std::string& path) {
    const CommandResult status = h.call("compare_start",
                                        {{"a", path_source(a)}, {"b", path_source(b)}, {"options", Json::object()}});
    EXPECT_TRUE(status) << status.error();
    // compare_start answers with an id while a job does the comparing, so the jobs have to end
    // before the result is asked for or exported.
    h.state().work.jobs.wait_all();
    Exported out;
    // After a failed start the value must not be read. Id 0 lets the two calls below run anyway,
    // and the failure is already recorded by the check above.
    out.id = status ? (*status)["id"].get<std::uint64_t>() : 0;
    out.result = h.call("compare_result", {{"id", out.id}}).value_or(Json());
    out.answer = h.call("compare_export", {{"id", out.id}, {"path", path}, {"format", "pdf"}});
    return out;
}

// Records a failure on a non-zero exit code but still returns the output, so the caller's own
// checks run as well. The list must hold at least the tool's name, which the message reads.
std::string tool_output(const std::vector<std::string>& arguments) {
    const auto run = run_tool(arguments);
    EXPECT_EQ(run.exit_code, 0) << arguments[0] << ": " << run.output;
    return run.output;
}

// stoi stops at the newline after the number. It throws if qpdf printed no number first, which
// ends the test.
int page_count(const std::string& path) { return std::stoi(tool_output({"qpdf", "--show-npages", path})); }

// A word of B among the changes: its box, and its change's colour at 0.35 over white.
struct MarkedWord {
    Json bbox;
    std::array<int, 3> rgb{};
};

// Goes through the changes in order and returns the first occurrence of the word on side B, or
// nullopt. Words and boxes are paired by position: the second word of a change's text has the
// second entry of its refs.
std::optional<MarkedWord> marked_word(const Json& result, const std::string& word) {
    // Channels run from 0 to 1. A change of a kind that is not listed here makes colours.at()
    // throw rather than pass with a wrong colour.
    const std::map<std::string, std::array<double, 3>> colours = {{"insert", {0.1, 0.5, 0.29}},
                                                                  {"delete", {0.78, 0.16, 0.16}},
                                                                  {"replace", {0.84, 0.55, 0.0}},
                                                                  {"move", {0.15, 0.39, 0.92}}};
    for (const Json& change : result["changes"]) {
        // A change with no text span on side B has no word to find there.
        if (!change["b"].is_object()) continue;
        const std::string text = change["b"]["text"];
        const auto words = compare::split_at_white_space(text);
        const Json& refs = change["b"]["refs"];
        // With unequal counts, position no longer tells which box belongs to which word, so the
        // change is passed over.
        if (words.size() != refs.size()) continue;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] != word) continue;
            // Doubtful recognition takes precedence over the kind: such a change is expected in
            // grey whatever it did to the text.
            const auto colour = change["ocrDoubt"].get<bool>() ? std::array<double, 3>{0.55, 0.55, 0.58}
                                                               : colours.at(change["kind"]);
            MarkedWord marked{refs[i]["bbox"], {}};
            // A tint of opacity 0.35 over white leaves 0.65 of the white. Amber's red channel is
            // 255 * (0.65 + 0.35 * 0.84) = 240.7, so 241; its green gives 214.8, so 215; its blue
            // is 0 and gives 165.75, so 166.
            for (std::size_t c = 0; c < 3; ++c)
                marked.rgb[c] = static_cast<int>(std::lround(255 * (0.65 + 0.35 * colour[c])));
            return marked;
        }
    }
    return std::nullopt;
}

// Page `page` (from 1) of a file rendered by pdftoppm at 72 dpi: one pixel a point.
std::optional<velkora::testing::Picture> rendered_page(const std::string& pdf, int page, const fs::path& stem) {
    const std::string number = std::to_string(page);
    // With -singlefile pdftoppm adds no page number to the name, so the picture is exactly the
    // stem plus ".ppm", whatever page was asked for.
    if (run_tool({"pdftoppm", "-r", "72", "-f", number, "-l", number, "-singlefile", pdf, stem.string()}).exit_code !=
        0)
        return std::nullopt;
    return velkora::testing::read_ppm(stem.string() + ".ppm");
}

// The share of pixels in a box of page points (y upwards) whose colour is within 4 of `rgb` on
// every channel, on a picture rendered at 72 dpi.
double colour_share(const velkora::testing::Picture& picture, const Json& box, std::array<int, 3> rgb) {
    const auto at = [&](const char* key) { return box[key].get<double>(); };
    const double x0 = std::min(at("x0"), at("x1")), x1 = std::max(at("x0"), at("x1"));
    const double y0 = std::min(at("y0"), at("y1")), y1 = std::max(at("y0"), at("y1"));
    std::size_t all = 0, near = 0;
    // Picture rows count from the top and page points from the bottom, so the box's upper edge
    // gives the first row. On a page 595 high, y from 400 to 450 covers rows 145 to 194.
    for (auto row = static_cast<std::uint32_t>(picture.height - y1); row < picture.height - y0; ++row)
        for (auto col = static_cast<std::uint32_t>(x0); col < x1; ++col) {
            // Samples are three bytes a pixel, row after row without padding.
            const std::uint8_t* p = &picture.samples[(std::size_t(row) * picture.width + col) * 3];
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(p[c]) - rgb[c]) <= 4;
            ++all;
            near += same;
        }
    // An empty box gives 0 instead of dividing by zero, so a check for a minimum share fails on
    // it.
    return all == 0 ? 0.0 : double(near) / double(all);
}

}  // namespace

TEST(ComparePdfReport, OverSideBsPagesWithHighlightsAndReportPages) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    // The export is refused without a font set, so a failure to load the fonts is reported here
    // and not as a wrong answer later.
    ASSERT_NE(h.state().documents.font_set, nullptr);
    TempDir dir;
    const std::string side_b = compare_fixture("v2.pdf").string(), path = (dir / "отчёт.pdf").string();
    const Exported exported = export_pdf(h, compare_fixture("v1.docx").string(), side_b, path);
    // A successful export answers with the path it wrote, as a plain JSON string.
    ASSERT_EQ(exported.answer, CommandResult(Json(path))) << exported.answer.error();
    EXPECT_NE(read_text(h.folders.log_file()).find(fmt::format("сравнение #{}: отчёт pdf записан", exported.id)),
              std::string::npos);

    EXPECT_EQ(run_tool({"qpdf", "--check", path}).exit_code, 0) << run_tool({"qpdf", "--check", path}).output;
    // B's file is the unchanged prefix of the report, which adds one page.
    const std::string b_bytes = read_text(side_b), report = read_text(path);
    // The prefix check alone would also hold for a bare copy of B, so the report must be strictly
    // longer.
    ASSERT_GT(report.size(), b_bytes.size());
    EXPECT_TRUE(report.starts_with(b_bytes));
    const int pages_b = page_count(side_b);
    EXPECT_EQ(page_count(path), pages_b + 1);

    // The added page comes after B's own, so its number is B's page count plus one. Only that
    // page's text is read, which keeps words of the contract itself from satisfying the checks.
    const std::string last = std::to_string(pages_b + 1);
    const std::string report_page = tool_output({"pdftotext", "-f", last, "-l", last, path, "-"});
    for (const std::string text :
         {"Сравнение документов", "Было: v1.docx", "Стало: v2.pdf", "Цвета на страницах", "Стало: пятнадцати"})
        EXPECT_NE(report_page.find(text), std::string::npos) << text << "\n" << report_page;

    // The replaced word of B shows amber at 0.35 over white: about (241, 215, 166).
    const auto marked = marked_word(exported.result, "пятнадцати");
    ASSERT_TRUE(marked);
    // Fixes the expected colour as numbers, so a mistake in the helper's table or blending cannot
    // go unnoticed by agreeing with itself.
    EXPECT_EQ(marked->rgb, (std::array<int, 3>{241, 215, 166}));
    const auto picture = rendered_page(path, 1, dir / "page");
    ASSERT_TRUE(picture);
    // The letters of the word cover part of the box and their pixels do not match the tint, so
    // only a part of the box is required to.
    EXPECT_GT(colour_share(*picture, marked->bbox, marked->rgb), 0.3);
}

// Word boxes are in the page as shown: on a page turned by a quarter, the highlight lands where
// the box is on the turned picture, and nowhere else.
TEST(ComparePdfReport, HighlightsFollowATurnedPage) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    TempDir dir;
    const std::string blank = (dir / "blank.pdf").string(), turned = (dir / "turned.pdf").string();
    write_text(blank, pdf::write_blank_pages_pdf({}));
    // The rotation is a property of the page, so the blank portrait sheet is shown 842 wide and
    // 595 high.
    ASSERT_EQ(run_tool({"qpdf", "--rotate=+90", blank, turned}).exit_code, 0);

    // The result is built by hand and given straight to the writer, without a comparison job. The
    // position of the only highlight is therefore known exactly.
    compare::CompareResult result;
    compare::CompareChange inserted;
    inserted.kind = compare::ChangeKind::Insert;
    inserted.b = compare::ChangeSpan{};
    inserted.b->text = "вставка";
    inserted.b->refs = {{0, 1, {100, 400, 300, 450}}};  // shown: 842 wide, 595 high
    result.changes = {inserted};
    result.summary.identical = false;
    const auto written = write_compare_report_pdf(*h.state().documents.font_set, read_text(turned), result, "a.pdf",
                                                  "b.pdf");
    ASSERT_TRUE(written) << written.error();
    write_text(dir / "report.pdf", *written);
    EXPECT_EQ(run_tool({"qpdf", "--check", (dir / "report.pdf").string()}).exit_code, 0);

    const auto picture = rendered_page((dir / "report.pdf").string(), 1, dir / "page");
    ASSERT_TRUE(picture);
    // The box below is measured on the turned page. On a picture 595 wide the same numbers would
    // point at other pixels.
    ASSERT_EQ(picture->width, 842U);
    // The insertion colour (0.1, 0.5, 0.29) at 0.35 over white: 174.7, 210.4 and 191.6, rounded.
    const std::array<int, 3> green{175, 210, 192};
    const double in_box = colour_share(*picture, {{"x0", 100}, {"y0", 400}, {"x1", 300}, {"y1", 450}}, green);
    // The page is blank, so no letters break the tint and nearly the whole box must match.
    EXPECT_GT(in_box, 0.9);
    // Nothing green elsewhere on the page.
    const double on_page = colour_share(*picture, {{"x0", 0}, {"y0", 0}, {"x1", 842}, {"y1", 595}}, green);
    // Both shares are turned back into pixel counts: the page has 842 * 595 pixels and the box 200
    // * 50 = 10000. The tolerance of 500 is the box's perimeter, one pixel wide, for rounding at
    // its edges.
    EXPECT_NEAR(on_page * 842 * 595, in_box * 200 * 50, 200 * 2 + 50 * 2);
}

// A DOCX has no pages to draw over, so the file holds two pages: an empty one in place of B, then
// the report page with a note saying why.
TEST(ComparePdfReport, TextLikeSideBStartsWithABlankA4PageAndTheNote) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    TempDir dir;
    const std::string path = (dir / "r.pdf").string();
    const Exported exported = export_pdf(h, compare_fixture("v1.pdf").string(), compare_fixture("v2.docx").string(),
                                         path);
    ASSERT_EQ(exported.answer, CommandResult(Json(path))) << exported.answer.error();
    EXPECT_EQ(run_tool({"qpdf", "--check", path}).exit_code, 0);
    EXPECT_EQ(page_count(path), 2);
    // Given a page range, pdfinfo prints the size of each page in points; these are the 210 by 297
    // mm of A4.
    EXPECT_NE(tool_output({"pdfinfo", "-f", "1", "-l", "1", path}).find("595.276 x 841.89"), std::string::npos);
    const std::string first = tool_output({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    // pdftotext ends a page with a form feed even when it has no text, so blanks, newlines and
    // form feeds are let through and anything else fails.
    EXPECT_EQ(first.find_first_not_of(" \n\f"), std::string::npos) << first;
    const std::string second = tool_output({"pdftotext", "-f", "2", "-l", "2", path, "-"});
    EXPECT_NE(second.find("Сторона «стало» не страничная"), std::string::npos) << second;
    EXPECT_NE(second.find("Стало: v2.docx"), std::string::npos);
}

// Both refusals are given the same path, so the one check at the end shows that neither of them
// created the file.
TEST(ComparePdfReport, RefusalsWriteNothing) {
    TempDir dir;
    const std::string path = (dir / "r.pdf").string();
    {
        // Without a font set only the Markdown report is there.
        Harness h;
        // The plain harness has no font set. The comparison itself still has to start, which
        // export_pdf checks; only the export is refused.
        EXPECT_EQ(
            export_pdf(h, compare_fixture("v1.docx").string(), compare_fixture("v2.pdf").string(), path).answer.error(),
            "Без набора шрифтов PDF-отчёт недоступен; отчёт в Markdown есть всегда");
    }
    {
        // B's document gone from the hidden documents while the comparison stays.
        Harness h({"velkora"}, {}, engines_with_fonts());
        // The steps are written out here because export_pdf leaves no gap between the comparison
        // and the export in which B could be removed.
        const CommandResult status = h.call(
            "compare_start", {{"a", file_source("v1.txt")}, {"b", file_source("v2.pdf")}, {"options", Json::object()}});
        ASSERT_TRUE(status) << status.error();
        // The documents may be dropped only after the job has ended, otherwise the comparison
        // could fail before the export is tried.
        h.state().work.jobs.wait_all();
        // The lock is a temporary and is released at the end of this statement, before
        // compare_export is called.
        h.state().documents.open_documents.lock()->hidden.clear();
        EXPECT_EQ(h.call("compare_export", {{"id", (*status)["id"]}, {"path", path}, {"format", "pdf"}}).error(),
                  "Документ B закрыт");
    }
    EXPECT_FALSE(fs::exists(path));
}

// An encrypted B (opened with the empty password) takes no incremental update.
TEST(ComparePdfReport, EncryptedSideBIsRefusedWithThePdfComponentsText) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    TempDir dir;
    const std::string blank = (dir / "blank.pdf").string(), locked = (dir / "locked.pdf").string();
    write_text(blank, pdf::write_blank_pages_pdf({}));
    // The user password is empty and only the owner password is set, so the file opens without
    // asking but is still encrypted.
    ASSERT_EQ(run_tool({"qpdf", "--encrypt", "", "owner", "256", "--", blank, locked}).exit_code, 0);
    compare::CompareResult result;
    // A result without changes is enough: the refusal comes from B's file and not from what would
    // be drawn on it.
    result.summary.identical = true;
    const auto written = write_compare_report_pdf(*h.state().documents.font_set, read_text(locked), result, "a.pdf",
                                                  "b.pdf");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().text().find("зашифрованный файл сохраняется только полной перезаписью"),
              std::string::npos)
        << written.error();
}
