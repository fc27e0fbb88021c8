#include <limits>

#include "velkora-compare/layout.hpp"

namespace velkora::compare {
namespace {

double left_margin(const std::vector<LayoutLine>& lines) {
    double margin = std::numeric_limits<double>::max();
    for (const LayoutLine& line : lines)
        if (line.bbox) margin = std::min(margin, line.bbox->x0);
    return margin;
}

// A block of a single recognised line of a heading or title region is a heading.
void mark_recognised_headings(std::vector<CompareBlock>& blocks, const std::vector<LayoutLine>& lines) {
    std::size_t first_line = 0;
    for (CompareBlock& block : blocks) {
        if (block.lines.size() == 1) {
            const LineRole role = lines[first_line].role;
            if (role == LineRole::Heading || role == LineRole::Title) block.kind = CompareBlockKind::Heading;
        }
        first_line += block.lines.size();
    }
}

}  // namespace

CompareDocument layout_page_words(std::string name, const std::vector<LayoutPage>& pages,
                                  const LayoutOptions& options) {
    CompareDocument document;
    document.name = std::move(name);
    std::uint64_t line_counter = 0;
    bool some_recognised = false;
    bool all_recognised = true;
    for (const LayoutPage& page : pages) {
        std::vector<LayoutLine> lines;
        double text_size = 1.0;
        if (page.recognized_lines) {
            RecognitionLines recognised = lines_from_recognition(page, options, line_counter);
            lines = std::move(recognised.lines);
            text_size = recognised.median_height;
            some_recognised = true;
        } else {
            WordLines found = lines_from_words(page, options, line_counter);
            lines = std::move(found.lines);
            gather_table_rows(lines, options);
            text_size = found.median_size;
            all_recognised = false;
        }
        std::vector<CompareBlock> blocks = build_page_blocks(lines, page.page, text_size, left_margin(lines));
        if (page.recognized_lines) mark_recognised_headings(blocks, lines);
        for (CompareBlock& block : blocks) {
            join_hyphenated_tokens(block.lines, options);
            document.blocks.push_back(std::move(block));
        }
        document.page_sizes.push_back({page.width, page.height});
    }
    if (options.mark_boilerplate) mark_repeated_lines(document.blocks, document.page_sizes);
    document.kind = some_recognised && all_recognised ? CompareSourceKind::PdfScan : CompareSourceKind::PdfNative;
    return document;
}

}  // namespace velkora::compare
