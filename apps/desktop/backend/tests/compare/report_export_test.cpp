// The PDF report of a finished comparison, written by compare_export with the real font set over
// the contract fixtures, and checked with qpdf, pdftotext, pdfinfo and pdftoppm.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compare_fixtures.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/run_tool.hpp"

using namespace velkora;
using namespace velkora::test_support;
using velkora::testing::run_tool;

namespace {

// Starts from loaders that find no engine and swaps in the real font loader alone. The comparisons
// below therefore run without the other engines, and the font set is the one thing that decides
// whether a PDF report can be made.
EngineLoaders engines_with_fonts() {
    EngineLoaders loaders = missing_engines();
    loaders.load_fonts = default_engine_loaders().load_fonts;
    return loaders;
}

Json file_source(const std::string& name) { return {{"kind", "file"}, {"path", compare_fixture(name).string()}}; }

// After a failed start, id stays 0 and result is null, so the caller's own checks fail instead of
// reading an error as a value.
struct Exported {
    std::uint64_t id = 0;
    Json result;
    CommandResult answer;
};

// Compares two fixtures, waits for the worker, and exports the PDF report to `path`.
Exported export_pdf(Harness& h, const std::string& a, const std::string& b, const std::string& path) {
    const CommandResult status =
        h.call("compare_start", {{"a", file_source(a)}, {"b", file_source(b)}, {"options", Json::object()}});
    EXPECT_TRUE(status) << status.error();
    // The comparison runs on a worker after compare_start has answered. Asking for the result or
    // the report before the worker ends would make the test depend on timing.
    h.state().compare_workers.wait_all();
    Exported out;
    out.id = status ? (*status)["id"].get<std::uint64_t>() : 0;
    out.result = h.call("compare_result", {{"id", out.id}}).value_or(Json());
    out.answer = h.call("compare_export", {{"id", out.id}, {"path", path}, {"format", "pdf"}});
    return out;
}

// A failing tool marks the test as failed but its output is still returned, so the caller goes on
// with whatever was printed.
std::string tool_output(const std::vector<std::string>& arguments) {
    const auto run = run_tool(arguments);
    EXPECT_EQ(run.exit_code, 0) << arguments[0] << ": " << run.output;
    return run.output;
}

// std::stoi stops at the newline after the number. Output without a number makes it throw, which
// also fails the test.
int page_count(const std::string& path) { return std::stoi(tool_output({"qpdf", "--show-npages", path})); }

// Gives the first match, or null. The pointer leads into `result`, so the caller has to keep that
// object alive and unchanged while using it.
const Json* change_of(const Json& result, const std::string& kind, const std::string& b_text) {
    for (const Json& change : result["changes"])
        if (change["kind"] == kind && change["b"].is_object() && change["b"]["text"] == b_text) return &change;
    return nullptr;
}

// The share of pixels in a box of page points (y upwards) whose colour is within 4 of `rgb` on
// every channel, on a picture rendered at 72 dpi.
double colour_share(const velkora::testing::Picture& picture, const Json& box, std::array<int, 3> rgb) {
    const auto at = [&](const char* key) { return box[key].get<double>(); };
    // The corners may come in either order, so both axes are sorted before the box is walked.
    const double x0 = std::min(at("x0"), at("x1")), x1 = std::max(at("x0"), at("x1"));
    const double y0 = std::min(at("y0"), at("y1")), y1 = std::max(at("y0"), at("y1"));
    std::size_t all = 0, near = 0;
    // Picture rows count from the top while page points count from the bottom, so the upper edge
    // y1 gives the first row. At 72 dpi a pixel is a point: on a picture 842 high, a box from y
    // 700 to 712 covers rows 130 to 141. The box must lie within the picture, as nothing here
    // clips it.
    for (auto row = static_cast<std::uint32_t>(picture.height - y1); row < picture.height - y0; ++row)
        for (auto col = static_cast<std::uint32_t>(x0); col < x1; ++col) {
            // Three bytes to a pixel, rows one after another without padding.
            const std::uint8_t* p = &picture.pixels[(std::size_t(row) * picture.width + col) * 3];
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(p[c]) - rgb[c]) <= 4;
            ++all;
            near += same;
        }
    // An empty box gives 0 instead of a division by zero, and so fails a "greater than" check.
    return all == 0 ? 0.0 : double(near) / double(all);
}

}  // namespace

TEST(ComparePdfReport, OverSideBsPagesWithHighlightsAndReportPages) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    // Without the fonts the export would be refused and the later checks would hide the cause.
    ASSERT_NE(h.state().font_set, nullptr);
    TempDir dir;
    const std::string path = (dir / "отчёт.pdf").string();
    const Exported exported = export_pdf(h, "v1.docx", "v2.pdf", path);
    ASSERT_EQ(exported.answer, CommandResult(Json(path))) << exported.answer.error();
    EXPECT_NE(read_text(h.folders.log_file()).find(fmt::format("сравнение #{}: отчёт pdf записан", exported.id)),
              std::string::npos);

    // qpdf exits with 0 only when it finds neither errors nor warnings. The second run happens
    // only on failure, to print what it said.
    EXPECT_EQ(run_tool({"qpdf", "--check", path}).exit_code, 0) << run_tool({"qpdf", "--check", path}).output;
    // B's file is the unchanged prefix of the report, which adds one page.
    const std::string b_bytes = read_text(compare_fixture("v2.pdf")), report = read_text(path);
    ASSERT_GT(report.size(), b_bytes.size());
    EXPECT_TRUE(report.starts_with(b_bytes));
    const int pages_b = page_count(compare_fixture("v2.pdf").string());
    EXPECT_EQ(page_count(path), pages_b + 1);

    const std::string report_page = tool_output(
        {"pdftotext", "-f", std::to_string(pages_b + 1), "-l", std::to_string(pages_b + 1), path, "-"});
    for (const std::string text : {"Сравнение документов", "Было: v1.docx", "Стало: v2.pdf", "Цвета на страницах",
                                   "Стало: пятнадцати"})
        EXPECT_NE(report_page.find(text), std::string::npos) << text << "\n" << report_page;

    // A replaced word of B shows amber at 0.35 over white: about (241, 215, 166).
    const Json* replaced = change_of(exported.result, "replace", "пятнадцати");
    ASSERT_NE(replaced, nullptr);
    const Json& ref = (*replaced)["b"]["refs"][0];
    // Page numbers in the result count from zero, those of pdftoppm from one.
    const int page = ref["page"].get<int>() + 1;
    // The 72 dpi matter to colour_share, which takes a pixel for a point. With -singlefile the
    // name is page.ppm, without a page number.
    ASSERT_EQ(run_tool({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                        path, (dir / "page").string()})
                  .exit_code,
              0);
    const auto picture = velkora::testing::read_ppm(dir / "page.ppm");
    ASSERT_TRUE(picture);
    // Well below 1, because the word's dark letters and their smoothed edges cover part of the
    // box.
    EXPECT_GT(colour_share(*picture, ref["bbox"], {241, 215, 166}), 0.3);
}

TEST(ComparePdfReport, TextLikeSideBStartsWithABlankA4PageAndTheNote) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    TempDir dir;
    const std::string path = (dir / "r.pdf").string();
    const Exported exported = export_pdf(h, "v1.pdf", "v2.docx", path);
    ASSERT_EQ(exported.answer, CommandResult(Json(path))) << exported.answer.error();
    EXPECT_EQ(run_tool({"qpdf", "--check", path}).exit_code, 0);
    EXPECT_EQ(page_count(path), 2);
    // A4 in points: 210 mm / 25.4 * 72 = 595.276 and 297 mm / 25.4 * 72 = 841.89.
    EXPECT_NE(tool_output({"pdfinfo", "-f", "1", "-l", "1", path}).find("595.276 x 841.89"), std::string::npos);
    const std::string first = tool_output({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    // pdftotext ends a page with a form feed, so that character counts as blank too.
    EXPECT_EQ(first.find_first_not_of(" \n\f"), std::string::npos) << first;
    const std::string second = tool_output({"pdftotext", "-f", "2", "-l", "2", path, "-"});
    EXPECT_NE(second.find("Сторона «стало» не страничная"), std::string::npos) << second;
    EXPECT_NE(second.find("Стало: v2.docx"), std::string::npos);
}

TEST(ComparePdfReport, RefusalsWriteNothing) {
    TempDir dir;
    const std::string path = (dir / "r.pdf").string();
    {
        // Without a font set only the Markdown report is there.
        Harness h;
        EXPECT_EQ(export_pdf(h, "v1.docx", "v2.pdf", path).answer.error(),
                  "Без набора шрифтов PDF-отчёт недоступен; отчёт в Markdown есть всегда");
    }
    {
        // B's document gone from the hidden documents while the comparison stays.
        Harness h({"velkora"}, {}, engines_with_fonts());
        // The steps of export_pdf are spelled out here because the document has to go between the
        // comparison and the export.
        const CommandResult status = h.call("compare_start", {{"a", file_source("v1.txt")},
                                                              {"b", file_source("v2.pdf")},
                                                              {"options", Json::object()}});
        ASSERT_TRUE(status) << status.error();
        h.state().compare_workers.wait_all();
        // The lock is a temporary that ends with this statement, so it is not held while the
        // export runs.
        h.state().open_documents.lock()->hidden.clear();
        EXPECT_EQ(h.call("compare_export", {{"id", (*status)["id"]}, {"path", path}, {"format", "pdf"}}).error(),
                  "Документ B закрыт");
    }
    // Both refusals were given this same path, so one check covers them.
    EXPECT_FALSE(fs::exists(path));
}
