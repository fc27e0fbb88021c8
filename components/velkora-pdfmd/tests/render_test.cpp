#include <gtest/gtest.h>

#include "velkora-pdfmd/markdown.hpp"

#include "run_builders.hpp"

namespace velkora::pdfmd {
namespace {

using testing::add;
using testing::render;
using testing::words;

TEST(RenderMarkdown, GroupsRunsIntoLinesByYThenX) {
    // 700 and 702 with heights 10 are one line, in x order; 650 is another block (a gap).
    std::vector<TextRun> runs = words("right", 75, 702);
    add(runs, words("left", 50, 700));
    add(runs, words("below", 50, 650));
    EXPECT_EQ(render(runs), "left right\n\nbelow\n\n");
}

TEST(RenderMarkdown, ColumnsAreReadOneAfterTheOther) {
    // Two columns whose baselines are offset by less than half a line, as in an index: lines by
    // y alone would pair entries of one column with the numbers of the other.
    std::vector<TextRun> runs = words("Index over both columns", 50, 730, {14.0f, true});
    for (int i = 0; i < 3; ++i) {
        const float y = 700.0f - 12.0f * static_cast<float>(i);
        add(runs, words("left entry " + std::to_string(i + 1), 50, y));
        add(runs, words("right entry " + std::to_string(i + 4), 250, y - 4.5f));
    }
    // A superscript joins its line, a subscript too.
    add(runs, words("E = mc", 50, 600));
    add(runs, words("2", 80, 604, {6.0f}));
    add(runs, words("H O", 50, 580));
    add(runs, words("2", 55, 577, {6.0f}));
    EXPECT_EQ(render(runs),
              "# Index over both columns\n\nleft entry 1 left entry 2 left entry 3\n\nE = mc2\n\nH2 O\n\n"
              "right entry 4 right entry 5 right entry 6\n\n");
}

TEST(RenderMarkdown, ParagraphsEndAtRoomGapsIndentsAndItems) {
    std::vector<TextRun> runs;
    add(runs, words("alpha beta gamma delta epsi-", 50, 700));  // the widest line
    add(runs, words("lon zeta eta theta iota", 50, 688));       // hyphenated word joined
    add(runs, words("lambda mu", 50, 676));                     // "kappa" did not fit above
    add(runs, words("nu xi", 50, 664));                         // "nu" would have fit: a new paragraph
    add(runs, words("omicron pi", 50, 630));                    // after a gap
    add(runs, words("rho sigma tau upsilon", 70, 618));         // indented
    add(runs, words("psi omega", 50, 606));
    add(runs, words("- first item", 50, 594));  // an item; escaped
    EXPECT_EQ(render(runs),
              "alpha beta gamma delta epsilon zeta eta theta iota lambda mu\n\n"
              "nu xi\n\n"
              "omicron pi\n\n"
              "rho sigma tau upsilon psi omega\n\n"
              "\\- first item\n\n");
}

TEST(RenderMarkdown, HeadingLevelsRankTheHeadingSizesAboveTheBody) {
    const testing::LineStyle body{11.0f}, bold_body{11.0f, true};
    std::vector<TextRun> runs;
    add(runs, words("Annual report", 50, 760, {14.0f, true}));
    add(runs, words("body text that is long enough to be the body size of the page", 50, 730, body));
    add(runs, words("Figures", 50, 700, {13.0f, true}));
    add(runs, words("Bold body line", 50, 670, bold_body));  // bold at the body size
    add(runs, words("Slightly larger", 50, 640, {12.0f}));   // 12 < 1.15 × 11
    add(runs, words("Bold and a little larger", 50, 610, {11.5f, true}));
    add(runs, words("more body text of the page", 50, 580, body));
    EXPECT_EQ(render(runs),
              "# Annual report\n\n"
              "body text that is long enough to be the body size of the page\n\n"
              "## Figures\n\n"
              "Bold body line\n\n"
              "Slightly larger\n\n"
              "### Bold and a little larger\n\n"
              "more body text of the page\n\n");

    // With the body size given, a size that is body text elsewhere can be a heading.
    std::vector<TextRun> scan = words("Title", 50, 700, {18.0f});
    add(scan, words("text", 50, 670, {10.0f}));
    add(scan, words("more", 50, 640, {12.0f}));
    RenderOptions options;
    options.base_body_size = 10.0f;
    EXPECT_EQ(render(scan, {}, options), "# Title\n\ntext\n\n## more\n\n");
}

TEST(RenderMarkdown, LongRunsOfLargeTextStayParagraphs) {
    std::vector<TextRun> runs = words("small print", 50, 760);
    for (int i = 0; i < 4; ++i)
        add(runs, words("large text line", 50, 700.0f - 16.0f * static_cast<float>(i), {14.0f}));
    RenderOptions options;
    options.base_body_size = 10.0f;
    EXPECT_EQ(render(runs, {}, options),
              "small print\n\nlarge text line large text line large text line large text line\n\n");
}

TEST(RenderMarkdown, TextNeverBecomesMarkdownItIsNot) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"# not a heading", "\\# not a heading"},
        {"> not a quote", "\\> not a quote"},
        {"+ plus", "\\+ plus"},
        {"* star", "\\* star"},
        {"-dash", "\\-dash"},
        {"1. Раздел", "1\\. Раздел"},
        {"12) пункт", "12\\) пункт"},
        {"2024 год", "2024 год"},
        {"a # b", "a # b"},
        {"2.1 Раздел", "2.1 Раздел"},
        {"3.", "3\\."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(render(words(text, 50, 700)), std::string(expected) + "\n\n") << text;
}

TEST(RenderMarkdown, PagesInOrderWithMarkers) {
    std::vector<TextRun> runs = words("second", 50, 700, {10.0f, false, 2});
    add(runs, words("first", 50, 700, {10.0f, false, 1}));
    RenderOptions options;
    options.page_markers = true;
    EXPECT_EQ(render(runs, {}, options), "\n<!-- Page 1 -->\n\nfirst\n\n\n<!-- Page 2 -->\n\nsecond\n\n");
    EXPECT_EQ(page_marker(7), "\n<!-- Page 7 -->\n\n");
    EXPECT_EQ(render({}, {}, options), "");
}

}  // namespace
}  // namespace velkora::pdfmd
