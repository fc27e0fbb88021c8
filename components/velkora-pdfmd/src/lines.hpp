#pragma once
// Lines of one page: runs grouped by their y, then ordered by x.

#include <vector>

#include "velkora-pdfmd/markdown.hpp"

namespace velkora::pdfmd::detail {

struct TextLine {
    std::vector<TextRun> runs;  // by x
    std::string text;           // the runs joined, trimmed
    float x0 = 0.0f, x1 = 0.0f;
    float y = 0.0f;             // the reference y: its first run's
    float top = 0.0f;           // the highest run top
    float size = 0.0f;          // the size most of its characters have, to 0.5 pt
    bool bold = false;          // every run with text is bold
};

// Sorts the runs by y descending, equal y by x ascending, and groups them: a run joins the
// current line when half the larger of the line's and its own height is at least the distance
// between its y and the line's. Lines without text are left out.
std::vector<TextLine> group_lines(std::vector<TextRun> runs);

// The runs' texts in x order: joined by one blank, without one where a run starts within
// 0.1 × size of the previous run's end (pieces of one word).
std::string join_runs(const std::vector<TextRun>& runs);

// Rounded to the nearest half point, halves away from zero.
float round_to_half(float size);

// Whether the text holds at least one character other than ASCII white space.
bool has_text(const std::string& text);

std::string trim(const std::string& text);

}  // namespace velkora::pdfmd::detail
