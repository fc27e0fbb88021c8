#pragma once
// The page layout: the words of PDF pages (and, for scan pages, the text lines recognition
// found) become lines of tokens in reading order, the lines of a page become blocks, words
// split by a hyphen at a line end are joined, and running headers, footers and page-number
// lines are marked as boilerplate.
//
// A page without recognised lines is laid out geometrically: words are grouped into lines by
// their height on the page, lines are cut into cells at wide gaps, and the cells are read in the
// order of a recursive cut along the widest empty bands (columns one after the other). A page
// with a list of recognised lines, even an empty one, is laid out from that list alone.
//
// Medians are the element at index n / 2 of the ascending order; every sort is stable and
// orders floats by the IEEE 754 total order. Pure functions on the caller's thread; none fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-compare/document.hpp"

namespace velkora::compare {

// The role of a recognised line, from the layout region that holds it.
enum class LineRole : std::uint8_t { Body = 0, Heading = 1, Title = 2, Figure = 3, Seal = 4 };

// One text line of a scan page as recognition stored it; the indexes point into the page's
// words (LayoutPage::words).
struct RecognizedLine {
    std::vector<std::uint64_t> word_indexes;
    float confidence = 0.0f;
    LineRole role = LineRole::Body;
};

struct LayoutWord {
    std::string text;
    std::uint64_t word_id = 0;  // the page word's id
    CompareBox box;             // x0 <= x1, y0 <= y1
    double size = 1.0;          // the word's height, at least 1
    float confidence = 1.0f;
    bool ocr = false;
};

struct LayoutPage {
    std::vector<LayoutWord> words;
    std::optional<std::vector<RecognizedLine>> recognized_lines;  // scan pages only
    std::uint64_t page = 0;
    double width = 0.0;
    double height = 0.0;
    // The ruled lines the page draws (thin rectangles and straight strokes), in the words' frame:
    // the borders of table cells.
    std::vector<CompareBox> rules = {};
};

struct LayoutOptions {
    bool ignore_case = false;
    bool ignore_punct = false;
    bool mark_boilerplate = false;
};

// A cell of a geometric line: its box and the index of its first token in the line.
struct LineCell {
    CompareBox box;
    std::size_t first_token = 0;
};

// One line made for a page; size, table, role and cells only serve block building.
struct LayoutLine {
    std::optional<CompareBox> bbox;
    std::optional<std::uint64_t> page;
    std::vector<CompareToken> tokens;
    double size = 1.0;   // median word size (geometric lines) or box height (recognised lines)
    bool table = false;  // a geometric line of two or more cells
    LineRole role = LineRole::Body;
    std::vector<LineCell> cells;  // geometric lines: the cells, left to right
};

// A piece of a geometric line between two wide gaps.
struct LayoutCell {
    CompareBox box;
    std::uint64_t line = 0;  // the geometric line on the page
    std::uint64_t cell = 0;  // the cell within its line
};

// The token of one word: its text and key, one word reference, the place {page, y, line}.
CompareToken layout_word_token(const LayoutWord& word, std::uint64_t page, std::uint64_t line, double y,
                               const LayoutOptions& options);

struct WordLines {
    std::vector<LayoutLine> lines;
    double median_size = 1.0;  // S: the median word size, at least 1
};

// The lines of a page without recognised lines. `line_counter` is shared by all pages of a
// document: each line takes its value as the `line` of its tokens, and it grows by 1.
WordLines lines_from_words(const LayoutPage& page, const LayoutOptions& options, std::uint64_t& line_counter);

struct RecognitionLines {
    std::vector<LayoutLine> lines;
    double median_height = 1.0;  // H: the median word box height over all the page's words
};

// The lines of a page with a (possibly empty) list of recognised lines, in stored order. Lines
// inside seals, lines inside figures below 0.9 confidence and other lines below 0.5 are left
// out, as are lines without a valid word index.
RecognitionLines lines_from_recognition(const LayoutPage& page, const LayoutOptions& options,
                                        std::uint64_t& line_counter);

// One group of a geometric line: its words in reading order and its box.
struct GeometricLine {
    std::vector<std::size_t> words;               // indexes into the page's kept words, left to right
    std::vector<std::vector<std::size_t>> cells;  // the words of each cell, left to right
    CompareBox box;
};

// Gathers the rows of tables into one line each, read cell by cell. A table starts at a line of
// two or more cells, or at a line of a ruled grid (vertical rules left and right of its words and
// between them). The lines below it that follow closely belong to it while they stay inside the
// grid, or, without one, while they run across none of the columns. In a grid the vertical rules
// part the cells of a row; without one a column starts where cells of several lines start (and
// words run across it in fewer lines), and a row's cells are parted at the column starts that none
// of its words runs across, so a merged cell stays one and a word that fills its cell parts from
// the next. Ruled lines between two lines part rows; where none do, a line with a word in the
// first column, or in a column the line above leaves empty, starts a row, and any other goes on
// with the cells above. A row becomes one line whose tokens are its cells' words, left to right,
// each cell read top to bottom with its line ends joined (join_cell_line_ends: `hyphenates` tells
// whether the document's writer hyphenates); every token takes the row's first line's place.
void gather_table_rows(std::vector<LayoutLine>& lines, const std::vector<CompareBox>& rules, bool hyphenates,
                       const LayoutOptions& options);

// The cells of the geometric lines: one per cell, lines in order of creation.
std::vector<LayoutCell> cells_of_lines(const std::vector<GeometricLine>& lines, const std::vector<LayoutWord>& words);

// Appends the cells in reading order to `out`: a horizontal cut at the widest vertical gap of at
// least 1.2 x, else a vertical cut at the widest horizontal gap of at least 2 x when both sides
// hold more than two cells wide enough, else top to bottom and left to right. Stops cutting at
// depth 25.
void order_cells(std::vector<LayoutCell> cells, double x, int depth, std::vector<LayoutCell>& out);

// The median cell width is at least 8 x.
bool cells_wide_enough(const std::vector<LayoutCell>& cells, double x);

// The comparable document of a PDF's pages (kind pdfScan when every page had recognised lines,
// else pdfNative), with one page size per input page and, with mark_boilerplate, running
// headers, footers and page numbers marked.
CompareDocument layout_page_words(std::string name, const std::vector<LayoutPage>& pages, const LayoutOptions& options);

// The blocks of one page's lines: headings (large or capital lines), table rows (lines of
// several cells) and paragraphs of lines that follow each other closely in one size. `x` is the
// page's text size, `margin` the smallest x0 of its lines.
std::vector<CompareBlock> build_page_blocks(const std::vector<LayoutLine>& lines, std::uint64_t page, double x,
                                            double margin);

// Joins a word that a hyphen (U+002D, U+00AD or U+2010) split at the end of a line with the
// lower-case start of the next line of the same block.
void join_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options);

// Marks as boilerplate the lines in the top or bottom tenth of their page whose signature
// stands in such a band on enough pages (half of them, at least 3, at most all), and the
// page-number lines there.
void mark_repeated_lines(std::vector<CompareBlock>& blocks, const std::vector<ComparePageSize>& page_sizes);

// The text with every ASCII digit replaced by "#".
std::string line_signature(std::string_view text);

// A page number: "5", "- 5 -", "стр. 5", "Страница 5 из 12", "5 / 12", "Page 5 of 12", ...
bool is_page_number_line(std::string_view text);

}  // namespace velkora::compare
