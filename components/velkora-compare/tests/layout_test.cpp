/*
 * Drives the page layout from positioned words to comparison blocks, first stage by stage and then
 * as a whole. Words become lines through lines_from_words or, on a recognised page,
 * lines_from_recognition; gather_table_rows merges the lines of wrapped cells, build_page_blocks
 * groups lines into blocks, and further steps join split words and mark repeated lines. A line
 * counter passed by reference numbers the lines, and layout_page_words carries the numbering
 * across pages. Coordinates grow upwards: y1 is the top of a box, and a higher line is read
 * earlier. Results are compared mainly as short text outlines.
 */
#include "velkora-compare/layout.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/hyphenation_patterns.hpp"
#include "outline.hpp"

namespace velkora::compare {
namespace {

// The font size is taken from the box height, with 1 as the floor for a flat box. The id stays 0
// unless a test follows words through their refs.
LayoutWord word(std::string text, double x0, double y0, double x1, double y1, std::uint64_t id = 0) {
    return {std::move(text), id, {x0, y0, x1, y1}, std::max(y1 - y0, 1.0), 1.0f, false};
}

// A line of words 10 points high whose bottom is at y; each word is 6 points per character and
// followed by one 3-point space.
std::vector<LayoutWord> text_line(const std::string& text, double x, double y, std::uint64_t& id) {
    // The id is a reference that runs on from call to call, so words of several lines on one page
    // keep distinct ids. A space at the end of the text adds no word, because the loop stops once
    // start reaches the end.
    std::vector<LayoutWord> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        std::size_t characters = 0;
        // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx.
        // «Стол» has 8 bytes but 4 characters, so it is 24 points wide; counting bytes would
        // double the width of Cyrillic words and close the gaps between columns.
        for (const char c : piece) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        const double width = 6.0 * static_cast<double>(characters);
        words.push_back(word(piece, x, y, x + width, y + 10, id++));
        x += width + 3;
        start = end + 1;
    }
    return words;
}

using testing::line_text;

std::vector<std::string> line_texts(const std::vector<LayoutLine>& lines) {
    std::vector<std::string> out;
    for (const LayoutLine& line : lines) out.push_back(line_text(line.tokens));
    return out;
}

std::vector<std::string> block_texts(const std::vector<CompareBlock>& blocks) { return testing::outline(blocks); }

// The page is A4 upright in points and has no recognised lines, which marks it as a page with its
// own text. Tests for scans fill recognized_lines afterwards.
LayoutPage page_of(std::vector<LayoutWord> words, std::uint64_t index = 0) {
    return {std::move(words), std::nullopt, index, 595, 842};
}

TEST(LinesFromWords, GroupsWordsIntoLinesInReadingOrder) {
    // "₂" is a subscript, a little lower: it joins its line; "наложение" overprints "второй": a
    // line of its own.
    std::vector<LayoutWord> words = {
        word("второй", 10, 700, 46, 710), word(" ", 50, 730, 55, 740), word("первая", 10, 730, 46, 740),
        word("строка", 49, 731, 85, 741), word("₂", 88, 727, 94, 735), word("наложение", 10, 702, 64, 712),
    };
    // Starting at 7 shows that numbering goes on from the caller's value: three lines take 7, 8
    // and 9 and leave the counter at 10.
    std::uint64_t counter = 7;
    const WordLines lines = lines_from_words(page_of(words, 3), {}, counter);
    // The blank word is dropped. «наложение» comes before «второй» because its top is at 712
    // against 710, although both start at x 10.
    EXPECT_EQ(line_texts(lines.lines), (std::vector<std::string>{"первая строка ₂", "наложение", "второй"}));
    EXPECT_EQ(counter, 10U);
    const LayoutLine& first = lines.lines[0];
    // The box is the union of the line's words: the subscript sets the bottom at 727, and «строка»
    // sets the top at 741.
    EXPECT_EQ(first.bbox, (CompareBox{10, 727, 94, 741}));
    EXPECT_EQ(first.page, 3U);
    EXPECT_FALSE(first.table);
    // Tokens of one line share one place: the page, the top of the line rather than of the word,
    // and the line number.
    for (const CompareToken& token : first.tokens) EXPECT_EQ(token.place, (TokenPlace{3, 741, 7}));
    EXPECT_EQ(first.tokens[1].refs, (std::vector<WordRef>{{3, 0, {49, 731, 85, 741}}}));
    EXPECT_EQ(lines.median_size, 10.0);
}

TEST(LinesFromWords, BlankPageGivesNoLines) {
    std::uint64_t counter = 0;
    // A no-break space counts as blank just as a plain space does. A page without visible words
    // must also leave the counter alone, or later lines would skip numbers.
    const WordLines lines = lines_from_words(page_of({word(" ", 0, 0, 5, 5), word("\u00A0", 9, 9, 12, 12)}), {},
                                             counter);
    EXPECT_TRUE(lines.lines.empty());
    EXPECT_EQ(counter, 0U);
}

TEST(LinesFromWords, TwoColumnsAreReadOneAfterTheOther) {
    // Two columns of four lines, 20 points apart, each line about 100 points wide (more than 8
    // times the line height).
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    const std::vector<std::string> left = {"левая колонка текста один", "левая колонка текста два",
                                           "левая колонка текста три", "левая колонка текста четыре"};
    const std::vector<std::string> right = {"правая колонка строка один", "правая колонка строка два",
                                            "правая колонка строка три", "правая колонка строка четыре"};
    // The words go in row by row, left line then right line, so the expected order can only come
    // from finding the columns. The widest left line ends at 203 and the right column starts at
    // 320, which leaves an empty strip down the page.
    for (std::size_t i = 0; i < 4; ++i) {
        for (LayoutWord& w : text_line(left[i], 50, 700 - 14.0 * static_cast<double>(i), id)) words.push_back(w);
        for (LayoutWord& w : text_line(right[i], 320, 700 - 14.0 * static_cast<double>(i), id)) words.push_back(w);
    }
    std::uint64_t counter = 0;
    const WordLines lines = lines_from_words(page_of(words), {}, counter);
    std::vector<std::string> expected = left;
    expected.insert(expected.end(), right.begin(), right.end());
    EXPECT_EQ(line_texts(lines.lines), expected);
    for (const LayoutLine& line : lines.lines) EXPECT_FALSE(line.table);
}

TEST(LinesFromWords, RowOfThreeCellsStaysOneLine) {
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    for (const auto& [text, x] :
         std::vector<std::pair<std::string, double>>{{"Товар", 50}, {"Цена", 250}, {"Итого", 450}})
        for (LayoutWord& w : text_line(text, x, 600, id)) words.push_back(w);
    for (LayoutWord& w : text_line("Обычная строка текста под таблицей", 50, 586, id)) words.push_back(w);
    std::uint64_t counter = 0;
    // The cells are only 24 to 30 points wide, well under 8 times the line height of 10, so the
    // gaps between them do not make text columns. The row stays one line and is flagged as a table
    // line instead.
    const WordLines lines = lines_from_words(page_of(words), {}, counter);
    ASSERT_EQ(line_texts(lines.lines),
              (std::vector<std::string>{"Товар Цена Итого", "Обычная строка текста под таблицей"}));
    EXPECT_TRUE(lines.lines[0].table);
    EXPECT_FALSE(lines.lines[1].table);
}

TEST(OrderCells, StopsCuttingAtDepth25) {
    // 27 cells stacked with equal gaps, listed bottom first: every cut takes off the lowest
    // cell, and the two cells left at depth 25 keep the order they arrived in.
    std::vector<LayoutCell> cells;
    // The line field carries the input index, so the result can be read as a permutation.
    for (std::uint64_t i = 0; i < 27; ++i) {
        const double y = 20.0 * static_cast<double>(i);
        cells.push_back({{0, y, 100, y + 10}, i, 0});
    }
    std::vector<LayoutCell> ordered;
    order_cells(cells, 5, 0, ordered);  // gaps of 10 points are wider than 1.2 x
    ASSERT_EQ(ordered.size(), 27U);
    // Cells 0 to 24 are cut off one at a time, which uses up the depth. Cells 25 and 26 remain in
    // input order, though 26 is the higher of the two and would otherwise be read first.
    EXPECT_EQ(ordered[0].line, 25U);
    EXPECT_EQ(ordered[1].line, 26U);
    // The cut cells follow from high to low: position 2 holds cell 24 and position 26 holds cell
    // 0.
    for (std::size_t i = 2; i < 27; ++i) EXPECT_EQ(ordered[i].line, 26 - i) << i;
}

TEST(OrderCells, NarrowOrFewCellsAreNotCutIntoColumns) {
    // Two cells on each side of a wide gap: too few for a vertical cut, so the row order holds.
    std::vector<LayoutCell> cells = {{{0, 100, 200, 110}, 0, 0},
                                     {{300, 100, 500, 110}, 0, 1},
                                     {{0, 90, 200, 100}, 1, 0},
                                     {{300, 90, 500, 100}, 1, 1}};
    std::vector<LayoutCell> ordered;
    order_cells(cells, 10, 0, ordered);
    EXPECT_EQ(ordered[1].line, 0U);
    EXPECT_EQ(ordered[1].cell, 1U);
    // The same cells pass or fail by line height alone: at 10 they need 80 points and the
    // narrowest has 200, at 30 they would need 240. An empty list is never wide enough.
    EXPECT_TRUE(cells_wide_enough(cells, 10));
    EXPECT_FALSE(cells_wide_enough(cells, 30));
    EXPECT_FALSE(cells_wide_enough({}, 1));
}

// Recognised lines name their words by index into the page's word list, and each one is kept or
// dropped by its role, its confidence and the words it really has.
TEST(LinesFromRecognition, FiltersByRoleAndConfidence) {
    std::vector<LayoutWord> words = {word("печать", 0, 0, 10, 10), word("подпись", 0, 20, 10, 30),
                                     word("рисунок", 0, 40, 10, 50), word("текст", 0, 60, 30, 80),
                                     word("ещё", 40, 62, 60, 78)};
    LayoutPage page = page_of(words, 2);
    // The seal goes even at 0.99. A figure line is dropped at 0.85 and kept at 0.95, while a
    // heading passes at exactly 0.5 and body text fails at 0.49. Index 9 lies outside the five
    // words and is skipped, so «текст ещё» survives; 7 and 8 are both outside, so that line has no
    // words and disappears.
    page.recognized_lines = std::vector<RecognizedLine>{
        {{0}, 0.99f, LineRole::Seal},         {{1}, 0.85f, LineRole::Figure}, {{2}, 0.95f, LineRole::Figure},
        {{3, 9, 4}, 0.5f, LineRole::Heading}, {{1}, 0.49f, LineRole::Body},   {{7, 8}, 0.9f, LineRole::Body},
    };
    std::uint64_t counter = 4;
    const RecognitionLines lines = lines_from_recognition(page, {}, counter);
    EXPECT_EQ(line_texts(lines.lines), (std::vector<std::string>{"рисунок", "текст ещё"}));
    // Only the two kept lines take a number, 4 and 5.
    EXPECT_EQ(counter, 6U);
    EXPECT_EQ(lines.median_height, 10.0);
    const LayoutLine& second = lines.lines[1];
    EXPECT_EQ(second.bbox, (CompareBox{0, 60, 60, 80}));
    // The size is the height of the joined box, 80 minus 60, and not that of the smaller word
    // «ещё».
    EXPECT_EQ(second.size, 20.0);
    EXPECT_EQ(second.role, LineRole::Heading);
    EXPECT_EQ(second.tokens[1].place, (TokenPlace{2, 80, 5}));
    EXPECT_TRUE(second.tokens[1].ocr);
    // Each token takes the confidence of its recognised line, 0.5, in place of the word's own 1.0.
    EXPECT_EQ(second.tokens[1].confidence, 0.5f);
}

// Builds a finished line without going through word grouping. y1 is the top, and the box reaches
// down by the font size. The width is fixed at 300, so only the left edge, the height and the size
// differ between lines. Tokens get text only, with no key or refs.
LayoutLine layout_line(const std::string& text, double x0, double y1, double size = 10, bool table = false) {
    LayoutLine line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        CompareToken token;
        token.text = text.substr(start, end - start);
        line.tokens.push_back(token);
        start = end + 1;
    }
    line.bbox = CompareBox{x0, y1 - size, x0 + 300, y1};
    line.page = 0;
    line.size = size;
    line.table = table;
    return line;
}

TEST(PageBlocks, KindsOfLines) {
    // Size 13 among lines of size 10 makes a heading, and so do two words in capitals. Nine words
    // in capitals are too long for one, and «12.03 — 45» has no letters that could be capitals.
    // The table flag comes before size: the cell at 14 is still a row.
    const std::vector<LayoutLine> lines = {
        layout_line("Крупный заголовок", 50, 800, 13),
        layout_line("ЗАГЛАВНЫЕ БУКВЫ", 50, 780),
        layout_line("ОДИН ДВА ТРИ ЧЕТЫРЕ ПЯТЬ ШЕСТЬ СЕМЬ ВОСЕМЬ ДЕВЯТЬ", 50, 760),
        layout_line("12.03 — 45", 50, 740),
        layout_line("Крупная ячейка", 50, 720, 14, true),
        layout_line("обычный текст", 50, 700),
    };
    EXPECT_EQ(block_texts(build_page_blocks(lines, 0, 10, 50)),
              (std::vector<std::string>{"heading: Крупный заголовок", "heading: ЗАГЛАВНЫЕ БУКВЫ",
                                        "paragraph: ОДИН ДВА ТРИ ЧЕТЫРЕ ПЯТЬ ШЕСТЬ СЕМЬ ВОСЕМЬ ДЕВЯТЬ | 12.03 — 45",
                                        "tableRow: Крупная ячейка", "paragraph: обычный текст"}));
}

TEST(PageBlocks, ParagraphBreaks) {
    // The gaps between boxes are 2 points except before «после промежутка», where 788 - 10 - 760 =
    // 18 starts a new paragraph. The step from size 10 to 12.1 starts another, though 12.1 is
    // still too small for a heading. An indent from 50 to 80 opens a paragraph and the return to
    // 50 continues it; moving from 80 to 82 is too little to count as an indent.
    const std::vector<LayoutLine> lines = {
        layout_line("первая строка", 50, 800),      layout_line("вторая строка", 50, 788),
        layout_line("после промежутка", 50, 760),   layout_line("тот же абзац", 50, 748),
        layout_line("чуть крупнее", 50, 736, 12.1), layout_line("красная строка", 80, 722, 12.1),
        layout_line("продолжение", 50, 710, 12.1),  layout_line("отступ", 80, 698, 12.1),
        layout_line("снова отступ", 82, 686, 12.1),
    };
    EXPECT_EQ(
        block_texts(build_page_blocks(lines, 4, 10, 50)),
        (std::vector<std::string>{"paragraph: первая строка | вторая строка",
                                  "paragraph: после промежутка | тот же абзац", "paragraph: чуть крупнее",
                                  "paragraph: красная строка | продолжение", "paragraph: отступ | снова отступ"}));
}

// Makes a line from pairs of text and word id, with the key equal to the text and one ref per
// token. All tokens get the same confidence, so a joined token shows which side its value came
// from.
CompareLine compare_line(std::vector<std::pair<std::string, std::uint64_t>> words, float confidence = 1.0f) {
    CompareLine line;
    for (auto& [text, id] : words) {
        CompareToken token;
        token.text = text;
        token.key = text;
        token.refs = {{0, id, {}}};
        token.confidence = confidence;
        line.tokens.push_back(token);
    }
    return line;
}

// Eight lines go in and seven come out: a join moves the first token of the next line up to the
// end of the current one, and «вестно», alone on its line, leaves that line empty.
TEST(Hyphenation, JoinsWordsSplitAtALineEnd) {
    std::vector<CompareLine> lines = {compare_line({{"о", 1}, {"пере-", 2}}, 0.9f),
                                      compare_line({{"дача", 3}, {"товара", 4}}, std::nanf("")),
                                      compare_line({{"Из\u00AD", 5}}),
                                      compare_line({{"вестно", 6}}),
                                      compare_line({{"по-", 7}}, 0.4f),
                                      compare_line({{"том", 8}, {"-", 9}}),
                                      compare_line({{"Москва", 10}, {"Санкт-", 11}}),
                                      compare_line({{"Петербург", 12}})};
    join_hyphenated_tokens(lines, {true, false, false});
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(line_text(lines[0].tokens), "о передача");
    // The joined token keeps the refs of both halves in reading order, words 2 and 3, so it can
    // still be traced to both places on the page.
    EXPECT_EQ(lines[0].tokens[1].key, "передача");
    EXPECT_EQ(lines[0].tokens[1].refs.size(), 2U);
    EXPECT_EQ(lines[0].tokens[1].refs[1].word_id, 3U);
    // The second half's confidence is NaN and must not spread into the result; the known 0.9
    // stays.
    EXPECT_EQ(lines[0].tokens[1].confidence, 0.9f);
    EXPECT_EQ(line_text(lines[1].tokens), "товара");
    // A line left without tokens goes, and the next one is tried against the same word.
    EXPECT_EQ(line_text(lines[2].tokens), "Известно");
    // The key fits the joined text: it holds neither the capital nor the soft hyphen that the
    // first half's key had.
    EXPECT_EQ(lines[2].tokens[0].key, "известно");
    EXPECT_EQ(line_text(lines[3].tokens), "потом");
    // Of 0.4 and 1.0 the lower one wins, since the joined word is no surer than its weaker half.
    EXPECT_EQ(lines[3].tokens[0].confidence, 0.4f);
    EXPECT_EQ(line_text(lines[4].tokens), "-");              // a lone hyphen is no split word
    EXPECT_EQ(line_text(lines[5].tokens), "Москва Санкт-");  // the next line starts with a capital
    std::vector<CompareLine> lone = {compare_line({{"-", 1}}), compare_line({{"дальше", 2}})};
    // With nothing before the hyphen there is no word to complete, so both lines stay even though
    // the next one starts with a small letter.
    join_hyphenated_tokens(lone, {});
    EXPECT_EQ(lone.size(), 2U);
}

// The forms are matched word by word, so spacing matters: «5 / 12» is a page number, while «5/12»
// is a single word and is not. The number must be in digits, and a leftover word such as the last
// 3 in «лист 1 из 2 3» rules the line out.
TEST(PageNumberLines, Forms) {
    for (const char* yes : {"5", "- 5 -", "стр. 5", "Страница 5", "Страница 5 из 12", "5 / 12", "Page 5 of 12", "p. 7",
                            "ЛИСТ 3", "— 12 —", "| 4 |", "5 из 9"})
        EXPECT_TRUE(is_page_number_line(yes)) << yes;
    for (const char* no : {"", "5/12", "лист 1 из 2 3", "Page five", "5 6", "Глава 5", "1 2 3 4 5", "стр 5 of"})
        EXPECT_FALSE(is_page_number_line(no)) << no;
    // Digits give way to # marks, so headers that differ only in a number of the same length
    // compare equal from page to page.
    EXPECT_EQ(line_signature("Страница 12 из 30"), "Страница ## из ##");
}

// One block with one line, placed only by its page and its vertical extent, which is what decides
// whether it lies in the top or bottom band. The keys are filled as well as the texts.
CompareBlock band_block(std::uint64_t page, const std::string& text, double y0, double y1) {
    CompareBlock block;
    block.page = page;
    CompareLine line = compare_line({});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        CompareToken token;
        token.text = token.key = text.substr(start, end - start);
        line.tokens.push_back(token);
        start = end + 1;
    }
    line.bbox = CompareBox{50, y0, 300, y1};
    line.page = page;
    block.lines.push_back(line);
    return block;
}

// Reads the flag of the first token only, so every block passed in needs a line with at least one
// token.
std::vector<bool> marks(const std::vector<CompareBlock>& blocks) {
    std::vector<bool> out;
    for (const CompareBlock& block : blocks) out.push_back(block.lines[0].tokens[0].boilerplate);
    return out;
}

TEST(RepeatedLines, ThresholdBandsAndPageNumbers) {
    const ComparePageSize a4{595, 842};
    // One page: every band line counts (T = 1), lines outside the bands never do.
    std::vector<CompareBlock> one = {band_block(0, "шапка", 760, 770), band_block(0, "текст", 400, 410),
                                     band_block(0, "низ", 70, 84)};
    // On a page 842 high, a line from 760 to 770 lies in the top band and one from 70 to 84 in the
    // bottom band; the one at 400 lies in neither.
    mark_repeated_lines(one, {a4});
    EXPECT_EQ(marks(one), (std::vector<bool>{true, false, true}));

    // Two pages: a signature on both pages; a line on one page only; a page number.
    std::vector<CompareBlock> two = {band_block(0, "Договор № 1", 800, 810), band_block(0, "только здесь", 800, 790),
                                     band_block(1, "Договор № 2", 800, 810), band_block(1, "- 2 -", 20, 30)};
    mark_repeated_lines(two, {a4, a4});
    // «Договор № 1» and «Договор № 2» share a signature and so reach the two pages needed, while
    // «только здесь» is seen once. «- 2 -» is also seen once but is marked for its form.
    EXPECT_EQ(marks(two), (std::vector<bool>{true, false, true, true}));

    // Seven pages need four: a footer on three pages is not enough, a page number alone is.
    std::vector<CompareBlock> seven;
    for (std::uint64_t p = 0; p < 3; ++p) seven.push_back(band_block(p, "подвал", 10, 20));
    seven.push_back(band_block(5, "стр. 6", 10, 20));
    mark_repeated_lines(seven, std::vector<ComparePageSize>(7, a4));
    EXPECT_EQ(marks(seven), (std::vector<bool>{false, false, false, true}));

    // A page without height or beyond the sizes has no bands.
    std::vector<CompareBlock> odd = {band_block(0, "1", 0, 1), band_block(3, "2", 0, 1)};
    // Both texts are plain numbers, which would be marked inside a band, so their staying unmarked
    // shows that no band was set up. Page 3 has no entry in a list of one size and must not be
    // looked up there.
    mark_repeated_lines(odd, {{595, 0}});
    EXPECT_EQ(marks(odd), (std::vector<bool>{false, false}));
}

TEST(PageLayout, KindSizesHeadingsAndBoilerplate) {
    LayoutPage scan = page_of({word("ЗАГОЛОВОК", 50, 700, 110, 712), word("основной", 50, 680, 100, 690)}, 0);
    scan.recognized_lines = std::vector<RecognizedLine>{{{0}, 0.9f, LineRole::Body}, {{1}, 0.9f, LineRole::Title}};
    LayoutPage empty_scan = page_of({}, 1);
    // An empty list is not the same as none: the page was recognised and nothing was found, so it
    // still counts as scanned and the document stays PdfScan.
    empty_scan.recognized_lines = std::vector<RecognizedLine>{};
    CompareDocument scanned = layout_page_words("скан", {scan, empty_scan}, {});
    EXPECT_EQ(scanned.kind, CompareSourceKind::PdfScan);
    EXPECT_EQ(scanned.page_sizes, (std::vector<ComparePageSize>{{595, 842}, {595, 842}}));
    // A single recognised line of a title region is a heading whatever it looks like.
    EXPECT_EQ(block_texts(scanned.blocks), (std::vector<std::string>{"heading: ЗАГОЛОВОК", "heading: основной"}));

    std::uint64_t id = 0;
    LayoutPage text = page_of(text_line("Страница 1 из 1", 50, 20, id), 1);
    // The page is turned to landscape, so its bands have to follow its own height of 595 and not
    // that of the first page.
    text.width = 842;
    text.height = 595;
    CompareDocument mixed = layout_page_words("смесь", {scan, text}, {false, false, true});
    // One page with its own text is enough to make the whole document native, though the other
    // page is a scan.
    EXPECT_EQ(mixed.kind, CompareSourceKind::PdfNative);
    EXPECT_EQ(mixed.page_sizes.back(), (ComparePageSize{842, 595}));
    EXPECT_TRUE(mixed.blocks.back().lines[0].tokens[0].boilerplate);
    EXPECT_EQ(mixed.blocks.back().lines[0].tokens[0].place.line, 2U);  // lines are counted across pages

    // A document without pages has no recognised page either, so it falls to the native kind.
    EXPECT_EQ(layout_page_words("пусто", {}, {}).kind, CompareSourceKind::PdfNative);
}

TEST(PageLayout, HyphenJoinsOnlyInsideABlock) {
    std::uint64_t id = 0;
    std::vector<LayoutWord> words = text_line("текст о пере-", 50, 700, id);
    for (LayoutWord& w : text_line("даче товара", 50, 688, id)) words.push_back(w);
    for (LayoutWord& w : text_line("КОНЕЦ-", 50, 640, id)) words.push_back(w);  // a heading block
    for (LayoutWord& w : text_line("дальше", 50, 628, id)) words.push_back(w);
    // The two words at 640 and 628 would fit as a split word, a trailing hyphen followed by a
    // small letter, but the capitals make the first line a heading. The join stops at the block's
    // edge, so the heading keeps its hyphen.
    CompareDocument document = layout_page_words("d", {page_of(words)}, {});
    EXPECT_EQ(block_texts(document.blocks), (std::vector<std::string>{"paragraph: текст о передаче | товара",
                                                                      "heading: КОНЕЦ-", "paragraph: дальше"}));
    // Token 2 is «передаче», made of one word from each line; «товара» stays on the second line,
    // which therefore survives.
    EXPECT_EQ(document.blocks[0].lines[0].tokens[2].refs.size(), 2U);
}

}  // namespace
}  // namespace velkora::compare

namespace velkora::compare {

TEST(TableRows, WrappedCellsAreReadRowByRowWithHyphenatedWordsJoined) {
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    // Places one cell line by its left edge and bottom. All calls share the running id, so each
    // word on the page can be told apart in the refs.
    const auto add = [&](const std::string& text, double x, double y) {
        for (LayoutWord& w : text_line(text, x, y, id)) words.push_back(std::move(w));
    };
    // Columns at 50, 100, 200 and 300; the name column wraps at hyphens, at a word too long for it
    // and between words; a paragraph across the columns ends the table.
    add("№", 50, 712), add("Наимено-", 100, 712), add("Ед.", 200, 712), add("Кол-во", 300, 712);
    add("вание", 100, 700);
    add("1", 50, 688), add("Стол", 100, 688), add("шт.", 200, 688), add("4", 300, 688);
    add("письмен-", 100, 676);
    add("ный «Офис-", 100, 664);
    add("120»", 100, 652);
    add("2", 50, 640), add("Шкаф", 100, 640), add("шт.", 200, 640), add("2", 300, 640);
    // The space at the end adds no word and no width; it only shows that this break carries no
    // hyphen, in contrast to the same word in row 4.
    add("металлическ", 100, 628);
    add("ий", 100, 616);
    add("3", 50, 604), add("Стеллаж", 100, 604), add("шт.", 200, 604), add("1", 300, 604);
    add("архивный", 100, 592);
    add("4", 50, 580), add("Стол", 100, 580), add("шт.", 200, 580), add("1", 300, 580);
    add("металлическ-", 100, 568);
    add("ий", 100, 556);
    add("Итоговая сумма договора указана", 50, 520);
    std::uint64_t counter = 0;
    std::vector<LayoutLine> lines = lines_from_words(page_of(words), LayoutOptions{}, counter).lines;
    // No rules are passed, so the columns have to be found from the words' edges, and a new row
    // starts where the first column has text. The flag says that the writer hyphenates, which lets
    // the patterns decide about each hyphen at a line end.
    gather_table_rows(lines, {}, true, LayoutOptions{});
    // A line end without a hyphen parts two words, however wide the line before it; a hyphen
    // goes only where the patterns allow the break (ме-тал-ли-че-ский), and elsewhere it is the
    // word's own, which stays (металлическ-ий, «Офис-120»).
    EXPECT_EQ(line_texts(lines),
              (std::vector<std::string>{"№ Наименование Ед. Кол-во", "1 Стол письменный «Офис-120» шт. 4",
                                        "2 Шкаф металлическ ий шт. 2", "3 Стеллаж архивный шт. 1",
                                        "4 Стол металлическ-ий шт. 1", "Итоговая сумма договора указана"}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[1].table);
    EXPECT_FALSE(lines[5].table);
    // A row's tokens stand at its first line; a joined word keeps both page words.
    for (const CompareToken& token : lines[1].tokens) EXPECT_EQ(token.place.line, lines[1].tokens.front().place.line);
    // Token 2 is «письменный» and token 3 «Офис-120» in its quotes; the count is two refs whether
    // the hyphen was dropped or kept.
    EXPECT_EQ(lines[1].tokens[2].refs.size(), 2u);
    EXPECT_EQ(lines[1].tokens[3].refs.size(), 2u);
}

// Asks whether a word may be broken between head and tail. Quotes and commas around the word do
// not get in the way, and capitals are treated like small letters. An empty head, digits after the
// break, Latin letters and a break the patterns do not offer, such as «металлическ-ий», are all
// refused.
TEST(HyphenationPatterns, AllowTheBreaksOfRussianWords) {
    struct Case {
        const char* head;
        const char* tail;
        bool allowed;
    };
    for (const Case& c : std::initializer_list<Case>{{"Наимено", "вание", true},
                                                     {"наименова", "ние", true},
                                                     {"«Ме", "таллический»,", true},
                                                     {"металлическ", "ий", false},
                                                     {"Стеллаж", "архивный", false},
                                                     {"Офис", "120»", false},
                                                     {"", "вание", false},
                                                     {"Сан", "кт-Петербург", false},
                                                     {"exam", "ple", false}})
        EXPECT_EQ(patterns_allow_break(c.head, c.tail), c.allowed) << c.head << "|" << c.tail;
}

// Two headings side by side look like the start of a table, but the sentence below runs from 50
// past 300, straight through the gap between them. Merging here would tear running text apart, so
// the lines must come back unchanged.
TEST(TableRows, LinesOutsideTheColumnsAreNoRows) {
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    for (LayoutWord& w : text_line("Поставщик:", 50, 700, id)) words.push_back(std::move(w));
    for (LayoutWord& w : text_line("Покупатель:", 300, 700, id)) words.push_back(std::move(w));
    for (LayoutWord& w : text_line("обязуется передать товар в срок и надлежащего качества", 50, 688, id))
        words.push_back(std::move(w));
    std::uint64_t counter = 0;
    std::vector<LayoutLine> lines = lines_from_words(page_of(words), LayoutOptions{}, counter).lines;
    const std::vector<std::string> before = line_texts(lines);
    gather_table_rows(lines, {}, true, LayoutOptions{});
    EXPECT_EQ(line_texts(lines), before);
}

}  // namespace velkora::compare

namespace velkora::compare {
namespace {

// A narrow table of four columns (edges 45, 100, 170, 230, 300): a header whose name cell wraps
// without a hyphen and whose «Стоимость» is one cell over the last two columns; a row whose
// «Электродви» fills its cell, so that less than a word gap parts it from «штука»; a row whose
// cells wrap to three, two and one lines; then a paragraph across the columns.
std::vector<LayoutWord> narrow_table_words() {
    // The steps between lines matter as much as the texts: lines of one cell are 12 points apart,
    // while a new row starts 14 or 16 points below the last line.
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    const auto add = [&](const std::string& text, double x, double y) {
        for (LayoutWord& w : text_line(text, x, y, id)) words.push_back(std::move(w));
    };
    // «Стоимость» runs from 190 to 244 and so crosses the column edge at 230; cutting the header
    // there would split one word between two cells.
    add("№", 50, 708), add("Наименова", 105, 708), add("Стоимость", 190, 708);
    add("ние", 105, 696);
    add("1", 50, 680), add("Электродви", 105, 680), add("штука", 175, 680), add("4", 235, 680);
    add("гатель", 105, 668);
    add("2", 50, 654), add("Кабель", 105, 654), add("метр", 175, 654), add("120", 235, 654);
    add("медный", 105, 642), add("пог.", 175, 642);
    add("гибкий", 105, 630);
    add("Итого по спецификации две позиции", 50, 610);
    return words;
}

// The table's grid: full-height rules at its edges, the rule between the last two columns under
// the header only, rules between the rows, and an underline under «Кабель».
std::vector<CompareBox> narrow_table_rules() {
    // Each rule is a box half a point thick, centred on its edge, in the same coordinates as the
    // words.
    std::vector<CompareBox> rules;
    for (const double x : {45.0, 100.0, 170.0, 300.0}) rules.push_back({x - 0.25, 627, x + 0.25, 722});
    // Stops at 693.5, the rule below the header, which leaves the last two header cells as one.
    rules.push_back({229.75, 627, 230.25, 693.5});
    for (const double y : {722.0, 693.5, 665.5, 627.0}) rules.push_back({45, y - 0.25, 300, y + 0.25});
    // Covers just the word «Кабель», from 105 to 141. It must not count as a rule between rows, or
    // «медный» and «гибкий» would be cut off from row 2.
    rules.push_back({105, 653.25, 141, 653.75});
    return rules;
}

// Runs grouping and row gathering on one page and returns the line texts, with lines not flagged
// as table marked "(text) ". One comparison thus covers both the reading order and the point where
// the table ends. By default the writer is taken not to hyphenate.
std::vector<std::string> gathered(const std::vector<LayoutWord>& words, const std::vector<CompareBox>& rules,
                                  bool hyphenates = false) {
    std::uint64_t counter = 0;
    std::vector<LayoutLine> lines = lines_from_words(page_of(words), LayoutOptions{}, counter).lines;
    gather_table_rows(lines, rules, hyphenates, LayoutOptions{});
    std::vector<std::string> out = line_texts(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].table) out[i] = "(text) " + out[i];
    return out;
}

TEST(TableRows, CellsReadOneAfterTheOtherByRulesOrByTheirAlignedEdges) {
    const std::vector<std::string> expected = {"№ Наименова ние Стоимость", "1 Электродви гатель штука 4",
                                               "2 Кабель медный гибкий метр пог. 120",
                                               "(text) Итого по спецификации две позиции"};
    // Both ways of finding the cells must give the same rows: first from the drawn grid, then from
    // the words alone.
    EXPECT_EQ(gathered(narrow_table_words(), narrow_table_rules()), expected);
    EXPECT_EQ(gathered(narrow_table_words(), {}), expected);
}

TEST(TableRows, RulesPartRowsThatTheFirstColumnDoesNotStart) {
    // «№ п/п» wraps in the first column: the grid keeps it one row, where without rules the
    // second line would start one.
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    const auto add = [&](const std::string& text, double x, double y) {
        for (LayoutWord& w : text_line(text, x, y, id)) words.push_back(std::move(w));
    };
    add("№", 50, 708), add("Наименова", 105, 708), add("Цена", 175, 708);
    add("п/п", 50, 696), add("ние", 105, 696);
    add("1", 50, 680), add("Стол", 105, 680), add("100", 175, 680);
    std::vector<CompareBox> rules;
    for (const double x : {45.0, 100.0, 170.0, 230.0}) rules.push_back({x - 0.25, 677, x + 0.25, 722});
    // No rule lies between 722 and 693.5, so the lines at 708 and 696 share one grid row even
    // though both have text in the first column.
    for (const double y : {722.0, 693.5, 677.0}) rules.push_back({45, y - 0.25, 230, y + 0.25});
    EXPECT_EQ(gathered(words, rules), (std::vector<std::string>{"№ п/п Наименова ние Цена", "1 Стол 100"}));
    // Without the grid, «п/п» in the first column opens a row of its own, and «ние» goes with it
    // instead of completing «Наименова».
    EXPECT_EQ(gathered(words, {}), (std::vector<std::string>{"№ Наименова Цена", "п/п ние", "1 Стол 100"}));
}

// The mark tells whether a line of a wrapped cell ended because the cell was full or with room to
// spare, which shows whether a break without a hyphen may have fallen inside a word.
TEST(TableRows, LineEndsOfACellAreMarkedFullOrWithRoom) {
    std::uint64_t counter = 0;
    std::vector<LayoutLine> lines = lines_from_words(page_of(narrow_table_words()), LayoutOptions{}, counter).lines;
    gather_table_rows(lines, narrow_table_rules(), false, LayoutOptions{});
    // Only tokens that end a line with more of the same cell below carry a mark. Last lines such
    // as «гатель» and cells of one line such as «штука» have None and do not appear in the list.
    std::vector<std::string> marked;
    for (const LayoutLine& line : lines)
        for (const CompareToken& token : line.tokens)
            if (token.cell_line_end != CellLineEnd::None)
                marked.push_back(token.text + (token.cell_line_end == CellLineEnd::Full ? " full" : " room"));
    // The cell's text ends at 165, 5 points before its rule as it starts 5 after the left one:
    // «Наименова» leaves 6 points, less than a letter and a third of «ние» (6 points each);
    // «Электродви» none; «Кабель» and «медный» 24, «метр» 26 in its cell.
    EXPECT_EQ(marked, (std::vector<std::string>{"Наименова full", "Электродви full", "Кабель room", "медный room",
                                                "метр room"}));
}

// Covers the join of two lines of one cell. A word ending in a hyphen takes the next line's word
// in every case here; the flag and the patterns only decide whether the hyphen itself stays.
// Unlike join_hyphenated_tokens, a capital does not prevent the join, so «Санкт-Петербург» becomes
// one token. A lone hyphen on either side joins nothing.
TEST(CellLineEnds, AHyphenGoesOnlyWhereHyphenationPutIt) {
    struct Case {
        const char* head;
        const char* tail;
        bool hyphenates;
        const char* joined;  // the tokens after the join, parted by "|"
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Наимено-", "вание", true, "Наименование"},
             {"Наимено-", "вание", false, "Наимено-вание"},  // a writer that does not hyphenate
             {"магнитно-", "маркерная", false, "магнитно-маркерная"},
             {"металлическ-", "ий", true, "металлическ-ий"},  // the patterns refuse the break
             {"«Офис-", "120»", true, "«Офис-120»"},
             {"Санкт-", "Петербург", true, "Санкт-Петербург"},
             {"Наимено\u00AD", "вание", false, "Наименование"},  // a soft hyphen is hyphenation's
             {"Наименова", "ние", true, "Наименова|ние"},        // no hyphen: two tokens
             {"итого", "-", true, "итого|-"},
             {"-", "вание", true, "-|вание"}}) {
        // Each side is one token on its own line, as at a line end inside a cell. Both start as
        // CellLineEnd::None, so the outcome depends on the texts and the flag alone.
        std::vector<CompareLine> lines(2);
        lines[0].tokens.push_back({c.head, c.head, {{0, 0, {}}}, {}, false, 1.0f, false, CellLineEnd::None});
        lines[1].tokens.push_back({c.tail, c.tail, {{0, 1, {}}}, {}, false, 1.0f, false, CellLineEnd::None});
        join_cell_line_ends(lines, LayoutOptions{}, c.hyphenates);
        // Tokens of all lines are strung together, so a missing bar shows that a join took place,
        // whether or not the emptied line is still in the list.
        std::string texts;
        for (const CompareLine& line : lines)
            for (const CompareToken& token : line.tokens) texts += (texts.empty() ? "" : "|") + token.text;
        EXPECT_EQ(texts, c.joined) << c.head << " " << c.tail << " " << c.hyphenates;
    }
}

TEST(CellLineEnds, RunningTextTellsWhetherTheWriterHyphenates) {
    const auto paragraph = [](const std::vector<std::string>& texts) {
        std::uint64_t id = 0;
        std::vector<LayoutWord> words;
        double y = 700;
        for (const std::string& text : texts) {
            for (LayoutWord& w : text_line(text, 50, y, id)) words.push_back(std::move(w));
            y -= 12;
        }
        std::uint64_t counter = 0;
        return lines_from_words(page_of(words), LayoutOptions{}, counter).lines;
    };
    LineEndHyphens hyphenated;
    // Two of the three line ends break a word, «действу-ющий» and «настоя-щего», which is enough
    // evidence that the writer hyphenates.
    hyphenated.count(paragraph({"поставщик действу-", "ющий на основании", "устава и настоя-", "щего договора"}));
    EXPECT_TRUE(hyphenated.hyphenates());
    // One compound broken at its own hyphen among many plain line ends is not hyphenation.
    LineEndHyphens plain;
    std::vector<std::string> texts = {"доска магнитно-", "маркерная"};
    // Brings the sample to 32 lines, so the single hyphen stands against 30 plain line ends.
    for (int k = 0; k < 30; ++k) texts.push_back("и ещё строка текста");
    plain.count(paragraph(texts));
    EXPECT_FALSE(plain.hyphenates());
    // A table: the hyphen of «магнитно-маркерная» stays where the writer does not hyphenate.
    std::uint64_t id = 0;
    std::vector<LayoutWord> words;
    for (const auto& [text, x, y] :
         {std::tuple{"4", 50.0, 700.0}, std::tuple{"Доска", 105.0, 700.0}, std::tuple{"шт.", 175.0, 700.0},
          std::tuple{"магнитно-", 105.0, 688.0}, std::tuple{"маркерная", 105.0, 676.0}})
        for (LayoutWord& w : text_line(text, x, y, id)) words.push_back(std::move(w));
    // The whole path is run here, and the page has no running text to speak for hyphenation. The
    // two lines of the cell are still joined into one word, but its hyphen is kept.
    EXPECT_EQ(block_texts(layout_page_words("d", {page_of(words)}, {}).blocks),
              std::vector<std::string>{"tableRow: 4 Доска магнитно-маркерная шт."});
}

}  // namespace
}  // namespace velkora::compare
