#pragma once
// Markdown from recognised lines: the scanned pages of a document handed to the Markdown
// renderer as positioned runs (one per kept line) with the ruled lines found on the scan.
//
// Two steps. collect_scan_runs reads the recognition results while the caller holds their lock
// and keeps what the renderer needs; render_scan_pages runs the renderer after the lock is
// released and writes a page by the simple line layout instead when the renderer's Markdown
// loses two or more of its runs. Nothing here fails. Arithmetic is in f32 where the export
// defines it so (the rotation by the skew, sizes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdfmd/markdown.hpp"
#include "velkora-documents/recognition_state.hpp"

namespace velkora {

// A recognised line kept for export: its words joined by single blanks, the union of their
// boxes in the page's view frame with the skew removed, and its kind.
struct ScanTextLine {
    enum Kind : std::uint8_t { Body = 0, Heading = 1, Title = 2 };
    std::string text;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    Kind kind = Body;
};

struct ScanPageRuns {
    std::vector<pdfmd::TextRun> runs;
    std::uint32_t page = 0;  // from 1
    std::vector<pdfmd::RuleRect> rules;
};

struct ScanRunCollection {
    std::vector<ScanPageRuns> pages;          // ascending
    std::vector<std::uint64_t> page_indexes;  // from 0, ascending; pages without runs too
    std::size_t rule_count = 0;
};

// The recognised pages of the document's page table `pages`, when `results` belong to the
// document's `generation` (empty otherwise). Pages at or past the page count are skipped.
ScanRunCollection collect_scan_runs(const std::vector<pdf::PageEntry>& pages, std::uint64_t generation,
                                    const RecognitionState& results);

// h / (a + d): a = 0.72 when the text has a tall character (capital, digit, b d f h i k l t,
// б в й ф ё), else 0.5; d = 0.22 when it has a descender (( ) , ; Q g j p q y Д Ц Щ д з р у ф ц щ).
float estimate_font_size(std::string_view text, float height);

// One run per line whose text is not blank: its size estimated, raised to 1.8 × `median` for a
// title and 1.4 × `median` for a heading, rounded to half points (halves away from zero).
std::vector<pdfmd::TextRun> ocr_lines_for_markdown(const std::vector<ScanTextLine>& lines, float median,
                                                   std::uint32_t page);

// The runs whose alnum_key has at least 3 characters and does not occur in the alnum_key of the
// Markdown. A page losing two or more is written by the simple line layout.
std::size_t lost_run_count(const std::vector<pdfmd::TextRun>& runs, std::string_view markdown);

struct ScanMarkdown {
    std::string text;
    std::vector<std::uint32_t> simple_layout_pages;  // from 1
};

// Each page with runs, rendered with its median run size as the body size and its page marker,
// trimmed at the end and followed by two line feeds.
ScanMarkdown render_scan_pages(const std::vector<ScanPageRuns>& pages, std::uint64_t page_count);

// The simple line layout of one page's runs: its page marker, then the lines (runs by y from the
// top, grouped as the renderer groups them, each line's texts in x order joined by blanks), an
// empty line where the gap to the previous line exceeds the run's font size.
std::string simple_line_layout(std::vector<pdfmd::TextRun> runs, std::uint32_t page);

}  // namespace velkora
