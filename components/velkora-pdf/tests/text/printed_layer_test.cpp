// The text layer of a scan as readers take it: pdftotext in its own reading order and in content
// order (-raw) and mutool draw -F txt each read a row once and in order, when recognition split
// the row in two halves at different heights, and when a corrected word is printed over the scan
// at a place of the layer.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/text_layer.hpp"
#include "velkora-pdf/text_replacement.hpp"
#include "velkora-test-support/edit_distance.hpp"
#include "velkora-test-support/outside_readers.hpp"

#include "scan_text_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

// The words of `text` set from `x` along a level line at `baseline` in letters `size` high, as
// recognition boxes them: half a point around their ink, which reaches the cap height with a
// capital or tall letter and below the baseline with a descender.
TextLayerLine recognised_line(const std::string& text, double x, double baseline, double size) {
    static const std::u32string tall = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯбйёф", deep = U"дзруфцщ,";
    TextLayerLine line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const std::u32string letters = velkora::testing::code_points(word);
        double above = 0.46, below = 0;
        for (const char32_t c : letters) {
            if (tall.find(c) != std::u32string::npos) above = 0.72;
            if (deep.find(c) != std::u32string::npos) below = 0.22;
        }
        const double length = 0.52 * size * static_cast<double>(letters.size());
        line.words.push_back(
            {word, x - 0.5, baseline - below * size - 0.5, x + length + 0.5, baseline + above * size + 0.5, 0});
        x += length + 0.35 * size;
    }
    return line;
}

// What a reader writes of the file, its lines with blanks collapsed and blank lines dropped.
std::vector<std::string> read_lines(const std::vector<std::string>& arguments) {
    TempFolder folder;
    velkora::testing::run_tool_to_file(arguments, folder / "text");
    std::ifstream in(folder / "text");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string joined;
        for (std::string word; words >> word;) joined += (joined.empty() ? "" : " ") + word;
        if (!joined.empty()) lines.push_back(joined);
    }
    return lines;
}

void expect_every_reader_reads(const std::string& path, const std::vector<std::string>& expected) {
    EXPECT_EQ(velkora::testing::outside_reader_complaints(path), "");
    EXPECT_EQ(read_lines({"pdftotext", "-q", path, "-"}), expected) << "pdftotext";
    EXPECT_EQ(read_lines({"pdftotext", "-q", "-raw", path, "-"}), expected) << "pdftotext -raw";
    EXPECT_EQ(read_lines({"mutool", "draw", "-q", "-F", "txt", path}), expected) << "mutool";
}

TEST(PrintedLayer, ARowRecognisedInTwoHalvesReadsInOrder) {
    TempFolder folder;
    auto doc = one_report_page(595, 842);
    ASSERT_TRUE(doc);
    // The right half of a slightly tilted scan stands higher and reads a little smaller.
    const std::vector<TextLayerLine> lines = {
        recognised_line("Первая половина строки", 60, 700, 11),
        recognised_line("и вторая её половина", 186, 701.6, 10),
        recognised_line("Следующая строка целиком", 60, 686, 11),
    };
    ASSERT_OK(add_text_layer_lines(*doc, 0, lines));
    expect_every_reader_reads(write_whole(*doc, folder, "halves.pdf"),
                              {"Первая половина строки и вторая её половина", "Следующая строка целиком"});
}

TEST(PrintedLayer, ACorrectedWordPrintedOverTheScanIsReadOnceInItsPlace) {
    TempFolder folder;
    const std::vector<std::string> texts = {"Съешь же ещё этих мягких булок", "да выпей чаю", "Конец страницы"};
    struct Case {
        std::size_t line, word;
        std::string new_text;
    };
    // The first word of a line, one inside a line, and the last word of a line. None is on the
    // page's last line: mutool 1.21 leaves out invisible text that follows visible text on the
    // last line it reads, wherever the layer puts it.
    for (const Case& c : {Case{0, 0, "Съел"}, Case{0, 4, "тёплых"}, Case{1, 2, "кофе"}}) {
        SCOPED_TRACE(c.new_text);
        auto doc = one_report_page(595, 842);
        ASSERT_TRUE(doc);
        std::vector<TextLayerLine> lines;
        for (std::size_t i = 0; i < texts.size(); ++i)
            lines.push_back(recognised_line(texts[i], 60, 700 - 14 * static_cast<double>(i), 11));
        // The print comes before the layer in the page's content, as the save appends the layer.
        TextLayerWord& corrected = lines[c.line].words[c.word];
        TextReplacement print;
        print.old_text = corrected.text;
        print.new_text = c.new_text;
        print.face = "ptserif-regular";
        print.cover = OverlayOp{
            OverlayNothing{}, PdfRect{corrected.x0, corrected.y0, corrected.x1, corrected.y1}, 0, {}};
        auto drawn = replace_text_on_page(*doc, 0, {print}, vendor_fonts());
        ASSERT_OK(drawn);
        // Recognition keeps the corrected word where it was printed.
        const PdfRect box = drawn->front();
        corrected = TextLayerWord{print.new_text, box.x0, box.y0, box.x1, box.y1, 0};
        ASSERT_OK(add_text_layer_lines(*doc, 0, lines));
        std::vector<std::string> expected = texts;
        std::istringstream words(texts[c.line]);
        std::vector<std::string> line_words;
        for (std::string word; words >> word;) line_words.push_back(word);
        line_words[c.word] = c.new_text;
        expected[c.line].clear();
        for (const std::string& word : line_words) expected[c.line] += (expected[c.line].empty() ? "" : " ") + word;
        expect_every_reader_reads(write_whole(*doc, folder, "printed.pdf"), expected);
    }
}

}  // namespace
