#pragma once
// The Markdown renderer: positioned text runs and ruled lines of pages turned into Markdown.
//
// Per page, in ascending page order: runs inside a grid of ruled lines become the cells of a pipe
// table; the others are split into columns at vertical gaps no run crosses, and grouped into
// lines (sorted by y from the top, then by x; a run joins the current line while half the larger
// of the two heights reaches the distance of its y from the line's; sub- and superscripts join
// the line they belong to), which become headings and paragraphs. A line is a heading when its
// size (to 0.5 pt) is at least 1.15 × the body size, or when it is bold and at least 0.5 pt
// above it; heading levels are the ranks of the distinct heading sizes of the whole call, the
// largest "#". Paragraphs end at a vertical gap, at an indented line, at a bullet or number, at
// a change of size, and after a line that had room for the next line's first word. Text never
// turns into Markdown it is not: a paragraph starting with "#", ">", "-", "+", "*" or a number
// followed by "." or ")" is escaped, and so is "|" in a cell. Nothing is dropped; the renderer
// never fails.
//
// Pure functions on the caller's thread.

#include <cstdint>
#include <string>
#include <vector>

namespace velkora::pdfmd {

// One positioned piece of text: a word of a digital page or a recognised line of a scan.
struct TextRun {
    std::string text;
    std::string font_name;
    float x = 0.0f;  // left edge
    float y = 0.0f;  // bottom edge, y upwards
    float width = 0.0f;
    float height = 0.0f;
    float font_size = 0.0f;
    std::uint32_t page = 0;  // from 1
    bool bold = false;
};

// One ruled line, as a thin rectangle in the frame of the runs.
struct RuleRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::uint32_t page = 0;  // from 1
};

struct RenderOptions {
    // The size of body text; 0 or less: the size that most characters of the call have.
    float base_body_size = 0.0f;
    // Start every page with page_marker(page).
    bool page_markers = false;
};

// "\n<!-- Page {} -->\n\n".
std::string page_marker(std::uint32_t page);

// The Markdown of all pages that have runs, each block followed by an empty line. `page_count`
// is the document's; runs of pages beyond it are rendered all the same.
std::string render_markdown(std::vector<TextRun> runs, const RenderOptions& options, const std::vector<RuleRect>& rules,
                            std::uint32_t page_count);

}  // namespace velkora::pdfmd
