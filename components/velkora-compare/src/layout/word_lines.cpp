/*
 * Turns a page's words into lines of tokens divided into cells. Blank words are dropped, page
 * medians are taken, and the remaining words are grouped by their bottom edges and cut at wide
 * gaps. The cells then go through order_cells, and neighbours in its result that came from one
 * geometric line are joined again as a LayoutLine. Between these steps words are passed as indices
 * into one vector, so that vector must keep its order until the tokens are built. A larger y is
 * higher on the page.
 */
#include <algorithm>
#include <cmath>

#include "velkora-compare/layout.hpp"
#include "velkora-compare/text.hpp"

#include "ordering.hpp"

namespace velkora::compare {
namespace {

using layout_detail::median;
using layout_detail::total_less;

// With a page height of 10, a word 20 high may stand 0.4 * 20 = 8 off a line's bottom edge, and a
// word 5 high still gets 0.4 * 10 = 4.
constexpr double kLineTolerance = 0.4;      // of the larger of the page's and the word's height
constexpr double kOverlapShare = 0.3;       // of the narrower word
constexpr double kCellGapSizes = 1.5;       // of the larger word size
constexpr double kCellGapCharacters = 3.0;  // of the median character width

double width(const CompareBox& box) { return box.x1 - box.x0; }
double height(const CompareBox& box) { return box.y1 - box.y0; }

// Page measures over the kept words.
struct PageMeasures {
    double line_height = 1.0;  // H
    double cell_gap = 3.0;     // G
    double word_size = 1.0;    // S
};

// Medians keep a few headings or specks from shifting the measures. The floor of 1 keeps the
// tolerance and the gap above zero when boxes are flat or there are no words.
PageMeasures measure(const std::vector<LayoutWord>& words) {
    std::vector<double> heights, character_widths, sizes;
    for (const LayoutWord& word : words) {
        heights.push_back(height(word.box));
        // Counts code points, not bytes, so accented text does not look narrower than it is; at
        // least one is assumed, to avoid dividing by zero.
        const double characters = static_cast<double>(std::max<std::size_t>(code_point_count(word.text), 1));
        character_widths.push_back(width(word.box) / characters);
        sizes.push_back(word.size);
    }
    return {std::max(median(heights, 1.0), 1.0), kCellGapCharacters * std::max(median(character_widths, 1.0), 1.0),
            std::max(median(sizes, 1.0), 1.0)};
}

// For words 10 and 40 wide the limit is 0.3 * 10 = 3: an overlap of 2 is accepted, one of 4 is too
// much. Boxes that stand apart give a negative overlap and pass.
bool overlaps_too_much(const CompareBox& a, const CompareBox& b) {
    const double overlap = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    return overlap > kOverlapShare * std::min(width(a), width(b));
}

// Groups the words (top to bottom, then left to right) into geometric lines, each sorted left
// to right.
std::vector<GeometricLine> group_into_lines(const std::vector<LayoutWord>& words, double line_height) {
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The swapped arguments put the larger y0, the higher word, first.
        if (total_less(words[b].box.y0, words[a].box.y0)) return true;
        if (total_less(words[a].box.y0, words[b].box.y0)) return false;
        return total_less(words[a].box.x0, words[b].box.x0);
    });

    std::vector<GeometricLine> lines;
    for (const std::size_t w : order) {
        const CompareBox& box = words[w].box;
        const double tolerance = kLineTolerance * std::max(line_height, height(box));
        GeometricLine* fit = nullptr;
        // Words come top down, so the search begins at the newest line. A crowded line is passed
        // over, and the word may still join an older one or open its own.
        for (auto line = lines.rbegin(); line != lines.rend() && fit == nullptr; ++line) {
            // The line's y0 is the lowest so far, so a slanted line can be followed: with a
            // tolerance of 4, words at 100, 97 and 94 join one after another although the ends are
            // 6 apart.
            if (!(std::fabs(line->box.y0 - box.y0) <= tolerance)) continue;
            const bool crowded = std::any_of(line->words.begin(), line->words.end(),
                                             [&](std::size_t u) { return overlaps_too_much(box, words[u].box); });
            if (!crowded) fit = &*line;
        }
        if (fit == nullptr) {
            lines.push_back({{w}, {}, box});
        } else {
            // The pointer is still valid here, since the vector grows only when no line fitted.
            fit->words.push_back(w);
            fit->box = box_union(fit->box, box);
        }
    }
    for (GeometricLine& line : lines) {
        // Words joined by height first, so a slightly lower word at the left may have come last;
        // cutting into cells needs true left-to-right neighbours.
        std::stable_sort(line.words.begin(), line.words.end(),
                         [&](std::size_t a, std::size_t b) { return total_less(words[a].box.x0, words[b].box.x0); });
    }
    return lines;
}

// Cuts each line into cells between neighbours farther apart than the larger of 1.5 sizes and G.
void cut_into_cells(std::vector<GeometricLine>& lines, const std::vector<LayoutWord>& words, double cell_gap) {
    for (GeometricLine& line : lines) {
        line.cells.assign(1, {});
        for (std::size_t k = 0; k < line.words.size(); ++k) {
            if (k > 0) {
                const LayoutWord& a = words[line.words[k - 1]];
                const LayoutWord& b = words[line.words[k]];
                // Two words of size 10 with a G of 18 are cut only when more than 18 apart; at
                // size 20 the limit rises to 30.
                if (b.box.x0 - a.box.x1 > std::max(kCellGapSizes * std::max(a.size, b.size), cell_gap))
                    line.cells.emplace_back();
            }
            line.cells.back().push_back(line.words[k]);
        }
    }
}

}  // namespace

CompareToken layout_word_token(const LayoutWord& word, std::uint64_t page, std::uint64_t line, double y,
                               const LayoutOptions& options) {
    CompareToken token;
    token.text = word.text;
    token.key = token_key(word.text, options.ignore_case, options.ignore_punct);
    // Exactly one ref is set, which gives token_box a front element to read.
    token.refs = {{page, word.word_id, word.box}};
    token.place = {page, y, line};
    token.ocr = word.ocr;
    token.confidence = word.confidence;
    return token;
}

// Each cell carries its line index and its place in that line, by which lines_from_words finds its
// words again after ordering.
std::vector<LayoutCell> cells_of_lines(const std::vector<GeometricLine>& lines, const std::vector<LayoutWord>& words) {
    std::vector<LayoutCell> cells;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        for (std::size_t j = 0; j < lines[k].cells.size(); ++j) {
            const std::vector<std::size_t>& members = lines[k].cells[j];
            CompareBox box = members.empty() ? lines[k].box : words[members.front()].box;
            for (const std::size_t w : members) box = box_union(box, words[w].box);
            cells.push_back({box, k, j});
        }
    }
    return cells;
}

// The caller's counter goes up by one for each line produced and numbers the tokens' places, so
// passing the same counter for the next page continues the numbering.
WordLines lines_from_words(const LayoutPage& page, const LayoutOptions& options, std::uint64_t& line_counter) {
    std::vector<LayoutWord> words;
    for (const LayoutWord& word : page.words)
        if (!trim_white_space(word.text).empty()) words.push_back(word);
    const PageMeasures measures = measure(words);
    WordLines out;
    out.median_size = measures.word_size;
    if (words.empty()) return out;

    std::vector<GeometricLine> lines = group_into_lines(words, measures.line_height);
    cut_into_cells(lines, words, measures.cell_gap);
    std::vector<LayoutCell> ordered;
    order_cells(cells_of_lines(lines, words), measures.line_height, 0, ordered);

    for (std::size_t start = 0; start < ordered.size();) {
        std::size_t end = start;
        while (end < ordered.size() && ordered[end].line == ordered[start].line) ++end;
        std::vector<std::uint64_t> cell_numbers;
        for (std::size_t i = start; i < end; ++i) cell_numbers.push_back(ordered[i].cell);
        // Cell numbers rise from left to right, so sorting restores that order within the run
        // whatever order_cells returned.
        std::sort(cell_numbers.begin(), cell_numbers.end());
        const GeometricLine& geometric = lines[ordered[start].line];

        std::vector<std::size_t> members;
        for (const std::uint64_t cell : cell_numbers)
            members.insert(members.end(), geometric.cells[cell].begin(), geometric.cells[cell].end());
        // Starts from a real word's box, because a union with a box at the origin would stretch
        // the line to it.
        CompareBox box = members.empty() ? geometric.box : words[members.front()].box;
        std::vector<double> sizes;
        for (const std::size_t w : members) {
            box = box_union(box, words[w].box);
            sizes.push_back(words[w].size);
        }
        LayoutLine line;
        for (const std::uint64_t cell : cell_numbers) {
            const std::vector<std::size_t>& cell_words = geometric.cells[cell];
            if (cell_words.empty()) continue;
            CompareBox cell_box = words[cell_words.front()].box;
            for (const std::size_t w : cell_words) cell_box = box_union(cell_box, words[w].box);
            // The token count before the cell's words are added is the index of its first token.
            line.cells.push_back({cell_box, line.tokens.size()});
            for (const std::size_t w : cell_words)
                line.tokens.push_back(layout_word_token(words[w], page.page, line_counter, box.y1, options));
        }
        line.bbox = box;
        line.page = page.page;
        line.size = std::max(median(sizes, 1.0), 1.0);
        // Counts the cells of this run, not of the geometric line: a line split by the ordering
        // into single cells is not marked as a table.
        line.table = cell_numbers.size() >= 2;
        out.lines.push_back(std::move(line));
        ++line_counter;
        start = end;
    }
    return out;
}

}  // namespace velkora::compare
