// The invisible text layer written line by line: each line one run of one size with real spaces,
// its words on one level baseline also where the line is gently tilted, and what other programs
// read from it: pdftotext in its reading order, in content order (-raw) and with word boxes, and
// mutool, on level and tilted pages.

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-test-support/edit_distance.hpp"

#include "page_edit_support.hpp"

using namespace velkora::pdf;
using namespace velkora::pdf::testing;

namespace {

constexpr double kPageHeight = 842;

std::string a4_page() { return one_page("/MediaBox[0 0 595 842]"); }

// Where a drawn word's ink reaches, in em: capitals and tall letters above the x-height, and
// letters with a descender below the baseline.
struct Reach {
    double above = 0.46, below = 0.0;
};

Reach reach_of(const std::u32string& word) {
    static const std::u32string tall = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯбйёф";
    static const std::u32string deep = U"дзруфцщ,";
    Reach reach;
    for (const char32_t c : word) {
        if (tall.find(c) != std::u32string::npos) reach.above = 0.72;
        if (deep.find(c) != std::u32string::npos) reach.below = 0.22;
    }
    return reach;
}

const char* const kText =
    "Подрядчик обязуется выполнить работы по ремонту помещения в срок, указывалось, до первого "
    "декабря и сдать их результат заказчику по акту, а заказчик обязуется принять работы и "
    "оплатить их в течение десяти дней. Стоимость работ определяется сметой и может быть изменена "
    "только по согласию сторон, о чём составляется дополнительное соглашение к договору. Споры "
    "сторон решаются путём переговоров, а при недостижении согласия передаются в суд по месту "
    "нахождения заказчика; акт подписывается обеими сторонами в двух экземплярах.";

// Recognised lines of 11 pt text across an A4 page turned by `degrees` (counter-clockwise)
// about its centre, as recognition places them: each word's box the bounds of its ink turned
// with the line, one point of margin around the ink.
std::vector<TextLayerLine> recognised_lines(double degrees) {
    constexpr double size = 11, advance = 0.52 * size, space = 0.28 * size, margin = 1;
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    std::vector<TextLayerLine> lines;
    std::istringstream words(kText);
    std::vector<std::string> text;
    for (std::string word; words >> word;) text.push_back(word);
    double u = 0;
    double baseline = 760;
    lines.emplace_back();
    for (const std::string& word : text) {
        const std::u32string letters = velkora::testing::code_points(word);
        const double length = advance * static_cast<double>(letters.size());
        if (u + length > 480) {
            u = 0, baseline -= 1.2 * size;
            lines.emplace_back();
        }
        const Reach reach = reach_of(letters);
        // The word's ink rectangle on the level page, then turned about the page's centre.
        const double x0 = 60 + u - margin, x1 = 60 + u + length + margin;
        const double y0 = baseline - reach.below * size - margin, y1 = baseline + reach.above * size + margin;
        double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            const double dx = x - 297.5, dy = y - 421;
            const double tx = 297.5 + dx * c - dy * s, ty = 421 + dx * s + dy * c;
            bx0 = std::min(bx0, tx), by0 = std::min(by0, ty), bx1 = std::max(bx1, tx), by1 = std::max(by1, ty);
        }
        lines.back().words.push_back({word, bx0, by0, bx1, by1, degrees});
        u += length + space;
    }
    return lines;
}

std::string written_layer(const TempFolder& folder, const std::vector<TextLayerLine>& lines, const std::string& name) {
    auto doc = open_pdf(a4_page());
    EXPECT_TRUE(doc);
    if (!doc) return {};
    EXPECT_TRUE(add_text_layer_lines(*doc, 0, lines));
    return write_whole(*doc, folder, name);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) out.push_back(part);
    return out;
}

// The share of the recognised words that the text holds whole, counted as a multiset.
double words_whole(const std::vector<TextLayerLine>& lines, const std::string& text) {
    std::map<std::string, int> found;
    std::istringstream in(text);
    for (std::string word; in >> word;) ++found[word];
    std::size_t total = 0, whole = 0;
    for (const TextLayerLine& line : lines)
        for (const TextLayerWord& word : line.words) {
            ++total;
            if (found[word.text]-- > 0) ++whole;
        }
    return static_cast<double>(whole) / static_cast<double>(total);
}

std::string line_text(const TextLayerLine& line) {
    std::string text;
    for (const TextLayerWord& word : line.words) text += (text.empty() ? "" : " ") + word.text;
    return text;
}

// How far from its recognised box a word of `line` may stand across the line: 2 points, and half
// the rise of the tilted line, whose words share one level baseline taken at its middle.
double across_slack(const TextLayerLine& line, double degrees) {
    const double length = line.words.back().x1 - line.words.front().x0;
    return 2 + length / 2 * std::fabs(std::tan(degrees * std::numbers::pi / 180));
}

// The lines of a reader's text, blanks collapsed, blank lines dropped.
std::vector<std::string> read_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : split(text, '\n')) {
        std::istringstream in(line);
        std::string joined;
        for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
        if (!joined.empty()) lines.push_back(joined);
    }
    return lines;
}

}  // namespace

TEST(TextLayerLines, PdftotextReadsLevelAndTiltedLinesWordForWordInPlace) {
    TempFolder folder;
    for (const double degrees : {0.0, -0.7, 1.5, -1.6, -2.2, 2.3, 3.0, -3.0}) {
        SCOPED_TRACE(degrees);
        const std::vector<TextLayerLine> lines = recognised_lines(degrees);
        const std::string path = written_layer(folder, lines, "layer.pdf");
        EXPECT_TRUE(qpdf_check_is_clean(qpdf_check(path)));

        const std::string reading = run_tool({"pdftotext", "-q", path, "-"}).output;
        const std::string raw = run_tool({"pdftotext", "-q", "-raw", path, "-"}).output;
        EXPECT_GE(words_whole(lines, reading), 0.98) << reading;
        EXPECT_GE(words_whole(lines, raw), 0.98) << raw;
        // Every reader, in its own reading order, in the page's layout and in content order,
        // gives every line back as written, its words one space apart, and the lines in order.
        std::vector<std::string> written;
        for (const TextLayerLine& line : lines) written.push_back(line_text(line));
        EXPECT_EQ(read_lines(reading), written);
        EXPECT_EQ(read_lines(run_tool({"pdftotext", "-q", "-layout", path, "-"}).output), written);
        EXPECT_EQ(read_lines(raw), written);
        // mutool tells on its output that it was built without colour management.
        std::vector<std::string> drawn = read_lines(run_tool({"mutool", "draw", "-q", "-F", "txt", path}).output);
        std::erase(drawn, "warning: ICC support is not available");
        EXPECT_EQ(drawn, written);

        // Every word pdftotext boxes lies within 2 points of the recognised box along the line
        // and within the line's slack across it, in both orders.
        for (const std::string mode : {"-bbox", "-bbox-layout"}) {
            std::multimap<std::string, std::pair<const TextLayerWord*, double>> recognised;
            for (const TextLayerLine& line : lines)
                for (const TextLayerWord& word : line.words)
                    recognised.emplace(word.text, std::pair{&word, across_slack(line, degrees)});
            std::size_t placed = 0;
            for (const BoxedWord& boxed : pdftotext_words(path, mode)) {
                const double y0 = kPageHeight - boxed.y1, y1 = kPageHeight - boxed.y0;
                const auto [first, last] = recognised.equal_range(boxed.text);
                for (auto it = first; it != last; ++it) {
                    const TextLayerWord& w = *it->second.first;
                    const double slack = it->second.second;
                    if (boxed.x0 >= w.x0 - 2 && boxed.x1 <= w.x1 + 2 && y0 >= w.y0 - slack && y1 <= w.y1 + slack) {
                        ++placed;
                        recognised.erase(it);
                        break;
                    }
                }
            }
            std::size_t total = 0;
            for (const TextLayerLine& line : lines) total += line.words.size();
            EXPECT_GE(static_cast<double>(placed), 0.98 * static_cast<double>(total)) << mode;
        }
    }
}

TEST(TextLayerLines, OurOwnWordsOfTheLayerAreTheRecognisedOnes) {
    auto doc = open_pdf(a4_page());
    ASSERT_TRUE(doc);
    const std::vector<TextLayerLine> lines = recognised_lines(-2.2);
    ASSERT_OK(add_text_layer_lines(*doc, 0, lines));
    auto words = page_words(*doc, 0);
    ASSERT_TRUE(words);
    std::vector<std::string> read, written;
    for (const PdfWord& word : *words) read.push_back(word.text);
    for (const TextLayerLine& line : lines)
        for (const TextLayerWord& word : line.words) written.push_back(word.text);
    EXPECT_EQ(read, written);
    ASSERT_EQ(words->size(), written.size());
    std::size_t i = 0;
    for (const TextLayerLine& line : lines)
        for (const TextLayerWord& word : line.words) {
            const Box& box = (*words)[i++].bbox;
            // Within the recognised box along the line and within the line's slack across it, and
            // covering it but for the ends that keep words apart.
            const double slack = across_slack(line, -2.2);
            EXPECT_TRUE(box.x0 >= word.x0 - 0.01 && box.x1 <= word.x1 + 0.01) << word.text;
            EXPECT_TRUE(box.y0 >= word.y0 - slack && box.y1 <= word.y1 + slack) << word.text;
            EXPECT_GE(box.x1 - box.x0, word.x1 - word.x0 - 2.5) << word.text;
        }
}
