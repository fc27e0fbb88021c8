#pragma once
// One page made ready for Markdown: its tables taken out, its other runs cut into blocks at gaps
// no run crosses (1.5 × the median run height, 8 pt at least) and grouped into lines;
// then, with the heading scale of the whole call, its Markdown.

#include <cstdint>
#include <string>
#include <vector>

#include "blocks.hpp"
#include "lines.hpp"
#include "packed_lines.hpp"
#include "tables.hpp"

namespace velkora::pdfmd::detail {

struct PageLayout {
    std::uint32_t page = 0;
    // The lines outside tables, block by block in reading order, each top to bottom.
    PackedColumns columns;
    std::vector<TableGrid> grids;    // top to bottom
    std::vector<TableCells> tables;  // beside grids
};

PageLayout lay_out_page(std::uint32_t page, std::vector<TextRun> runs, const std::vector<RuleRect>& rules);

// The heading scale of the lines of all the pages.
HeadingScale measure_pages(const std::vector<PageLayout>& pages, float base_body_size);

// The page's blocks and tables in order from the top, each followed by an empty line, after the
// page marker when asked for.
std::string page_markdown(const PageLayout& page, const HeadingScale& scale, bool marker);

}  // namespace velkora::pdfmd::detail
