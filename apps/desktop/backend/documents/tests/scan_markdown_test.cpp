// Markdown from recognised lines: which lines are kept, their sizes, the runs and rules handed to
// the renderer, and the simple line layout.

#include "velkora-documents/markdown/scan_markdown.hpp"

#include <gtest/gtest.h>

#include "velkora-documents/search/search_key.hpp"

namespace velkora {
namespace {

// The generation that the results below carry. collect_scan_runs takes it as an argument too, and
// a call with another number gets no pages.
constexpr std::uint64_t kGeneration = 7;

// Copies of one upright A4 page of 595 by 842 points, so every page has its centre at (297.5,
// 421), the point the skew test turns its word about.
std::vector<pdf::PageEntry> a4_pages(std::size_t count) {
    pdf::PageEntry page;
    page.media_box = pdf::PdfRect{0, 0, 595, 842};
    return std::vector<pdf::PageEntry>(count, page);
}

RecognizedWord word(std::string text, double x0, double y0, double x1, double y1) {
    return RecognizedWord{std::move(text), x0, y0, x1, y1, 0.0};
}

// Results of the current generation holding, on page `page`, one line per word.
RecognitionState one_line_per_word(std::uint64_t page, std::vector<RecognizedWord> words,
                                   std::vector<RecognizedLine> lines = {}) {
    RecognitionState results;
    results.generation = kGeneration;
    // Without explicit lines, word i becomes line i, a body line whose 0.95 confidence keeps even
    // a short word. This has to run before the words are moved into the results, since it reads
    // their count.
    if (lines.empty())
        for (std::uint64_t i = 0; i < words.size(); ++i) lines.push_back(RecognizedLine{{i}, 0.95f, LineRole::Body});
    results.finished_pages[page] = std::move(words);
    results.lines[page] = std::move(lines);
    return results;
}

// A figure line needs a confidence of 0.9, and a seal is dropped even at 1.0. Body text of five
// characters passes at 0.8 but not at 0.6, where six are enough; at 0.49 neither length is kept.
// The heading "1 2 3 4 5" has nine characters but only five digits and is dropped at 0.6, so its
// spaces do not help it reach six.
TEST(CollectScanRuns, LinesAreKeptByRoleConfidenceAndLength) {
    struct Case {
        LineRole role;
        float confidence;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {LineRole::Figure, 0.9f, "подпись", true}, {LineRole::Figure, 0.89f, "подпись", false},
        {LineRole::Seal, 1.0f, "печать", false},   {LineRole::Body, 0.6f, "12345", false},
        {LineRole::Body, 0.6f, "123456", true},    {LineRole::Body, 0.8f, "12345", true},
        {LineRole::Body, 0.8f, "123456", true},    {LineRole::Body, 0.49f, "123456", false},
        {LineRole::Body, 0.49f, "12345", false},   {LineRole::Heading, 0.6f, "1 2 3 4 5", false},
    };
    for (const Case& c : cases) {
        // Several cases share a text, so the confidence is needed to tell which one failed.
        SCOPED_TRACE(c.text + " " + std::to_string(c.confidence));
        const RecognitionState results = one_line_per_word(0, {word(c.text, 100, 700, 200, 712)},
                                                           {RecognizedLine{{0}, c.confidence, c.role}});
        const ScanRunCollection collected = collect_scan_runs(a4_pages(1), kGeneration, results);
        ASSERT_EQ(collected.pages.size(), 1U);
        EXPECT_EQ(collected.pages[0].runs.size(), c.kept ? 1U : 0U);
        // The page index is reported whether or not the line was kept.
        EXPECT_EQ(collected.page_indexes, (std::vector<std::uint64_t>{0}));
    }
}

TEST(CollectScanRuns, StaleResultsAndLostPagesGiveNothing) {
    RecognitionState results = one_line_per_word(1, {word("слово", 100, 700, 200, 712)});
    // Page 5 lies outside the two-page document, as a page does that was removed after its
    // recognition; it must not show up among the indexes.
    results.finished_pages[5] = {word("пропавшая", 100, 700, 200, 712)};
    EXPECT_TRUE(collect_scan_runs(a4_pages(2), kGeneration + 1, results).pages.empty());
    const ScanRunCollection current = collect_scan_runs(a4_pages(2), kGeneration, results);
    EXPECT_EQ(current.page_indexes, (std::vector<std::uint64_t>{1}));

    // A page whose lines are all dropped keeps its index but writes nothing, not even a marker.
    results.lines[1][0].role = LineRole::Seal;
    const ScanRunCollection dropped = collect_scan_runs(a4_pages(2), kGeneration, results);
    EXPECT_EQ(dropped.page_indexes, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(render_scan_pages(dropped.pages, 2).text, "");
}

TEST(CollectScanRuns, MedianSizeRaisesHeadingsAndWordsTurnByTheSkew) {
    // Estimates 8, 9, 11 for body lines and 10 for a heading ("сон": height / 0.5): median 10.
    RecognitionState results = one_line_per_word(0, {word("сон", 50, 700, 80, 704), word("сон", 50, 680, 80, 684.5),
                                                     word("сон", 50, 660, 80, 665.5), word("сон", 50, 640, 80, 645)});
    // The heading's height of 5 gives the estimate 10, which counts towards the median: of 8, 9,
    // 10 and 11 the upper middle value is taken, not the average 9.5. The heading is then raised
    // to 14, 1.4 times that median, while the body lines keep their estimates.
    results.lines[0][3].role = LineRole::Heading;
    const ScanRunCollection collected = collect_scan_runs(a4_pages(1), kGeneration, results);
    ASSERT_EQ(collected.pages.at(0).runs.size(), 4U);
    std::vector<float> sizes;
    for (const pdfmd::TextRun& run : collected.pages[0].runs) sizes.push_back(run.font_size);
    EXPECT_EQ(sizes, (std::vector<float>{8, 9, 11, 14}));
    EXPECT_EQ(collected.pages[0].runs[0].font_name, "OCR");
    // Runs number pages from 1, whereas the recognition results are keyed from 0.
    EXPECT_EQ(collected.pages[0].page, 1U);

    // A skew of 90°: a word right of the page centre comes to lie above it, its extents kept.
    RecognitionState turned = one_line_per_word(0, {word("поворот", 387.5, 416, 407.5, 426)});
    // This creates the page's entry with a skew and no rectangles. The word's centre (397.5, 421)
    // is 100 points right of the page centre and turns to (297.5, 521); taking off half of the
    // unchanged 20 by 10 extents gives the corner (287.5, 516).
    turned.rules[0].skew = 90.0f;
    const pdfmd::TextRun run = collect_scan_runs(a4_pages(1), kGeneration, turned).pages.at(0).runs.at(0);
    EXPECT_NEAR(run.x, 287.5f, 1e-3f);
    EXPECT_NEAR(run.y, 516.0f, 1e-3f);
    EXPECT_NEAR(run.width, 20.0f, 1e-4f);
    EXPECT_NEAR(run.height, 10.0f, 1e-4f);
}

TEST(CollectScanRuns, RulesAreThinRectanglesAsStored) {
    RecognitionState results = one_line_per_word(0, {word("таблица", 100, 700, 200, 712)});
    // The skew of 3 degrees is there to show that rules, unlike words, are not turned by it.
    results.rules[0] = PageRules{{{300, 100, 100, 400}, {50, 500, 250, 502}, {10, 10, 20, 20}}, 3.0f};
    const ScanRunCollection collected = collect_scan_runs(a4_pages(1), kGeneration, results);
    EXPECT_EQ(collected.rule_count, 3U);
    const std::vector<pdfmd::RuleRect>& rules = collected.pages.at(0).rules;
    ASSERT_EQ(rules.size(), 3U);
    const auto expect_rule = [](const pdfmd::RuleRect& r, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
        EXPECT_EQ(r.page, 1U);
    };
    // The corners are put in order first, giving x from 100 to 300 and y from 100 to 400. The
    // longer side sets the direction, and the 0.5 thickness is centred on the middle of the
    // shorter one: 200 - 0.25 = 199.75.
    expect_rule(rules[0], 199.75f, 100, 0.5f, 300);  // reversed corners, vertical; not de-skewed
    expect_rule(rules[1], 50, 500.75f, 200, 0.5f);   // horizontal
    expect_rule(rules[2], 14.75f, 10, 0.5f, 10);     // a square counts as vertical
}

TEST(EstimateFontSize, TallLettersAndDescenders) {
    const std::pair<std::string_view, float> cases[] = {
        {"сон", 10 / 0.5f}, {"упор", 10 / 0.72f}, {"Тон", 10 / 0.72f}, {"Привет", 10 / 0.94f},
        {"ёж", 10 / 0.72f}, {"7", 10 / 0.72f},    {"(а)", 10 / 0.72f},
    };
    for (const auto& [text, size] : cases) EXPECT_FLOAT_EQ(estimate_font_size(text, 10), size) << text;
}

TEST(OcrLinesForMarkdown, TitlesAndHeadingsAreRaisedAndSizesRoundedToHalves) {
    const auto line = [](float height, ScanTextLine::Kind kind) {
        return ScanTextLine{"сон", 50, 700, 120, 700 + height, kind};
    };
    // "сон" has low letters only, so each estimate is twice the height: 12, 15, 10.25 and 10.2.
    // The fifth line is white space and yields no run.
    const std::vector<ScanTextLine> lines = {line(6, ScanTextLine::Title), line(7.5f, ScanTextLine::Heading),
                                             line(5.125f, ScanTextLine::Body), line(5.1f, ScanTextLine::Body),
                                             ScanTextLine{" \t", 0, 0, 10, 10, ScanTextLine::Body}};
    const std::vector<pdfmd::TextRun> runs = ocr_lines_for_markdown(lines, 10, 4);
    ASSERT_EQ(runs.size(), 4U);
    EXPECT_EQ(runs[0].font_size, 18.0f);  // a title of estimate 12 on a page of median 10
    EXPECT_EQ(runs[1].font_size, 15.0f);  // a heading of estimate 15 stays
    // A tie between two halves goes up.
    EXPECT_EQ(runs[2].font_size, 10.5f);  // 10.25
    EXPECT_EQ(runs[3].font_size, 10.0f);  // 10.2
    EXPECT_EQ(runs[3].page, 4U);
    EXPECT_EQ(runs[3].width, 70.0f);
}

// Run and Markdown are compared by letters and digits alone, in lower case, so punctuation,
// heading marks and line breaks lose nothing. A run with fewer than three such characters is not
// counted.
TEST(LostRunCount, CountsRunsOfThreeLettersMissingFromTheMarkdown) {
    const auto run = [](std::string text) { return pdfmd::TextRun{std::move(text), "OCR"}; };
    const std::vector<pdfmd::TextRun> runs = {run("Привет, мир!"), run("б)"), run("Итог 2024"), run("ещё")};
    EXPECT_EQ(lost_run_count(runs, "# привет мир\n\nитог — 2024, ещё"), 0U);
    EXPECT_EQ(lost_run_count(runs, "привет мир итог 2024"), 1U);  // "ещё" is not "еще"
    EXPECT_EQ(lost_run_count(runs, "привет"), 3U);                // "б)" never counts
}

TEST(AlnumKey, LettersAndDigitsEachLowerCasedAlone) {
    // Unlike the search key, this one keeps ё apart from е. The last text is split in two literals
    // because a hex escape would otherwise swallow the A as another digit.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Ёлка, 2024!", "ёлка2024"},
        {"ΣΑΣ", "σασ"},
        {"İ", "i\u0307"},
        {"a-b c", "abc"},
        {"\xff"
         "A",
         "a"},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(alnum_key(text), key) << text;
}

TEST(RenderScanPages, RendererMarkdownPerPageWithItsMarker) {
    ScanPageRuns page;
    page.page = 2;
    page.runs = {pdfmd::TextRun{"Заголовок", "OCR", 50, 700, 200, 20, 18, 2},
                 pdfmd::TextRun{"текст страницы", "OCR", 50, 650, 200, 10, 10, 2},
                 pdfmd::TextRun{"ещё текст", "OCR", 50, 600, 200, 10, 10, 2}};
    // Page 3 has no runs and so gets no marker. On page 2 the size 18 against 10 makes the first
    // run a heading.
    const ScanMarkdown rendered = render_scan_pages({page, ScanPageRuns{{}, 3, {}}}, 3);
    EXPECT_EQ(rendered.text, "\n<!-- Page 2 -->\n\n# Заголовок\n\nтекст страницы\n\nещё текст\n\n");
    EXPECT_TRUE(rendered.simple_layout_pages.empty());
}

TEST(SimpleLineLayout, LinesByYThenXWithEmptyLinesAtGaps) {
    const std::vector<pdfmd::TextRun> runs = {pdfmd::TextRun{"справа", "OCR", 200, 702, 50, 10, 10, 3},
                                              pdfmd::TextRun{"слева", "OCR", 50, 700, 50, 10, 10, 3},
                                              pdfmd::TextRun{"ниже", "OCR", 50, 650, 50, 10, 10, 3},
                                              pdfmd::TextRun{" рядом ", "OCR", 50, 640, 50, 10, 10, 3}};
    // Baselines 702 and 700 are close enough to share a line, which is then ordered by x. The drop
    // of 50 points to "ниже" leaves an empty line, the drop of 10 to "рядом" does not, and the
    // spaces around a run's text are trimmed.
    EXPECT_EQ(simple_line_layout(runs, 3), "\n<!-- Page 3 -->\n\nслева справа\n\nниже\nрядом\n");
}

}  // namespace
}  // namespace velkora
