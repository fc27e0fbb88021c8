/*
 * Lays out pages and writes their Markdown in two passes. lay_out_page takes the table runs out,
 * cuts the rest into blocks and keeps their lines packed; measure_pages gathers the line sizes of
 * all pages into one heading scale; page_markdown then writes blocks and tables with it.
 * render_markdown runs these steps over runs sorted by page, and needs every layout before it
 * writes the first page, because the scale depends on all of them.
 */
#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "velkora-pdfmd/markdown.hpp"

#include "page_layout.hpp"

namespace velkora::pdfmd {

namespace detail {

namespace {

// Blocks are cut at gaps at least this wide or high: 1.5 line heights, and never below 8 points.
constexpr float kColumnGapHeights = 1.5f;
constexpr float kMinColumnGap = 8.0f;

}  // namespace

PageLayout lay_out_page(std::uint32_t page, std::vector<TextRun> runs, const std::vector<RuleRect>& rules) {
    PageLayout layout;
    layout.page = page;
    layout.grids = find_table_grids(rules);
    // Shrinks runs to those outside the tables, so cell text neither sets the gap below nor turns
    // up again in a block.
    layout.tables = take_table_cells(layout.grids, runs);
    std::vector<float> heights;
    for (const TextRun& run : runs) heights.push_back(run.height);
    float gap = kMinColumnGap;
    if (!heights.empty()) {
        // The median needs no full sort; for an even count it is the upper middle value. Heights
        // 10, 12, 20, 30 give 20 and a gap of 30, while heights of 4 give 6, raised to 8.
        std::ranges::nth_element(heights, heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2));
        gap = std::max(gap, kColumnGapHeights * heights[heights.size() / 2]);
    }
    for (std::vector<TextRun>& block : cut_blocks(std::move(runs), gap, gap))
        layout.columns.add_column(group_lines(std::move(block)));
    layout.columns.shrink_to_fit();
    return layout;
}

HeadingScale measure_pages(const std::vector<PageLayout>& pages, float base_body_size) {
    LineSizes sizes;
    for (const PageLayout& page : pages) {
        const std::vector<PackedColumns::Line>& lines = page.columns.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            sizes.add(lines[i].size, lines[i].bold, page.columns.text_size(i));
    }
    return HeadingScale::measure(sizes, base_body_size);
}

std::string page_markdown(const PageLayout& page, const HeadingScale& scale, bool marker) {
    std::string out = marker ? page_marker(page.page) : std::string();
    std::size_t next_table = 0;
    const auto write_tables_above = [&](float top) {
        // The cursor only moves forward, so a table comes once, before the first block in reading
        // order whose top is level with or below its own. This needs the grids sorted from the
        // top.
        for (; next_table < page.grids.size() && page.grids[next_table].top() >= top; ++next_table) {
            const std::string table = pipe_table(page.tables[next_table]);
            if (!table.empty()) out += table + '\n';
        }
    };
    for (std::size_t column = 0; column < page.columns.column_count(); ++column) {
        for (const Block& block : build_blocks(page.columns.column(column), scale)) {
            write_tables_above(block.top);
            out += block_markdown(block);
            out += "\n\n";
        }
    }
    // Tables that start below every block's top are still waiting here, as are all tables of a
    // page without blocks.
    write_tables_above(-std::numeric_limits<float>::infinity());
    return out;
}

}  // namespace detail

std::string page_marker(std::uint32_t page) { return fmt::format("\n<!-- Page {} -->\n\n", page); }

// Each page is laid out on its own, so the page count changes nothing here.
std::string render_markdown(std::vector<TextRun> runs, const RenderOptions& options, const std::vector<RuleRect>& rules,
                            std::uint32_t /*page_count*/) {
    // Runs and rules by page, ascending; pages past the count come last all the same.
    std::map<std::uint32_t, std::pair<std::vector<TextRun>, std::vector<RuleRect>>> by_page;
    for (TextRun& run : runs) by_page[run.page].first.push_back(std::move(run));
    // Rules on a page without runs are dropped, so they don't add a page of their own.
    for (const RuleRect& rule : rules)
        if (by_page.contains(rule.page)) by_page[rule.page].second.push_back(rule);
    std::vector<detail::PageLayout> pages;
    pages.reserve(by_page.size());
    for (auto& [page, input] : by_page)
        pages.push_back(detail::lay_out_page(page, std::move(input.first), input.second));
    const detail::HeadingScale scale = detail::measure_pages(pages, options.base_body_size);
    std::string out;
    for (const detail::PageLayout& page : pages) out += detail::page_markdown(page, scale, options.page_markers);
    return out;
}

}  // namespace velkora::pdfmd
