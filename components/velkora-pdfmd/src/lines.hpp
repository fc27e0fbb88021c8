#pragma once
// Lines of one page: runs grouped by their y, then ordered by x.

#include <vector>

#include "velkora-pdfmd/markdown.hpp"

namespace velkora::pdfmd::detail {

struct TextLine {
    std::vector<TextRun> runs;  // by x; not kept once the page is laid out (PackedColumns)
    float first_width = 0.0f;   // the width of the leftmost run
    std::string text;           // the runs joined, trimmed
    float x0 = 0.0f, x1 = 0.0f;
    float y = 0.0f;     // the reference y: its first run's
    float top = 0.0f;   // the highest run top
    float size = 0.0f;  // the size most of its characters have, to 0.5 pt
    bool bold = false;  // every run with text is bold
};

// Sorts the runs by y descending, equal y by x ascending, and groups them: a run joins the
// current line when half the larger of the line's and its own height is at least the distance
// between its y and the line's. Lines without text are left out.
std::vector<TextLine> group_lines(std::vector<TextRun> runs);

// The line of the runs, which lie on one line, as group_lines makes it.
TextLine make_line(std::vector<TextRun> runs);

// The runs cut into blocks in reading order: at every vertical gap of at least `column_gap` that
// no run (with text or without, such as dot leaders) crosses, into columns from the left; else at
// every horizontal gap of at least `band_gap`, into bands from the top; each part cut again the
// same way (to a depth of 16). One block when nothing cuts.
std::vector<std::vector<TextRun>> cut_blocks(std::vector<TextRun> runs, float column_gap, float band_gap);

// Lines of small runs (sub- and superscripts: every run at most 0.8 × the size of a line next to
// it) that overlap that line vertically and lie within its width joined into it.
void join_raised_lines(std::vector<TextLine>& lines);

// The runs' texts in x order: joined by one blank, without one where a run starts within
// 0.1 × size of the previous run's end (pieces of one word).
std::string join_runs(const std::vector<TextRun>& runs);

// Rounded to the nearest half point, halves away from zero.
float round_to_half(float size);

// Whether the text holds at least one character other than ASCII white space.
bool has_text(const std::string& text);

std::string trim(const std::string& text);

}  // namespace velkora::pdfmd::detail
