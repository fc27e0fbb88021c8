/*
 * Builds one document from the pages' words in two passes. The first turns each page into lines,
 * taken from recognition where the page has it and otherwise found from the words, while one line
 * counter runs on across the pages. The second makes blocks of those lines, and has to wait
 * because its handling of table cells depends on hyphenation counted over the whole document.
 * Repeated lines are marked last, as they are told by comparing pages.
 */
#include <limits>

#include "velkora-compare/layout.hpp"

#include "hyphenation_patterns.hpp"

namespace velkora::compare {
namespace {

// When no line has a box the result is the largest double, against which no line counts as
// indented.
double left_margin(const std::vector<LayoutLine>& lines) {
    double margin = std::numeric_limits<double>::max();
    for (const LayoutLine& line : lines)
        if (line.bbox) margin = std::min(margin, line.bbox->x0);
    return margin;
}

// A block of a single recognised line of a heading or title region is a heading.
void mark_recognised_headings(std::vector<CompareBlock>& blocks, const std::vector<LayoutLine>& lines) {
    // Blocks hold the page's lines in order, each line once, so the running sum finds a block's
    // first line: after a block of three lines the next starts at lines[3]. This must run before
    // hyphens are joined, since joining can remove lines.
    std::size_t first_line = 0;
    for (CompareBlock& block : blocks) {
        if (block.lines.size() == 1) {
            const LineRole role = lines[first_line].role;
            if (role == LineRole::Heading || role == LineRole::Title) block.kind = CompareBlockKind::Heading;
        }
        first_line += block.lines.size();
    }
}

// The lines of one page and its text size.
struct PageLines {
    std::vector<LayoutLine> lines;
    double text_size = 1.0;
};

}  // namespace

CompareDocument layout_page_words(std::string name, const std::vector<LayoutPage>& pages,
                                  const LayoutOptions& options) {
    CompareDocument document;
    document.name = std::move(name);
    std::uint64_t line_counter = 0;
    bool some_recognised = false;
    bool all_recognised = true;
    std::vector<PageLines> laid_out;
    LineEndHyphens line_ends;  // of the pages laid out from their words
    for (const LayoutPage& page : pages) {
        if (page.recognized_lines) {
            RecognitionLines recognised = lines_from_recognition(page, options, line_counter);
            laid_out.push_back({std::move(recognised.lines), recognised.median_height});
            some_recognised = true;
        } else {
            WordLines found = lines_from_words(page, options, line_counter);
            laid_out.push_back({std::move(found.lines), found.median_size});
            // Counted before table rows are gathered, whose cell joining needs the total.
            line_ends.count(laid_out.back().lines);
            all_recognised = false;
        }
    }
    // Whether table cells break words at hyphenation's hyphens is told by the running text.
    const bool hyphenates = line_ends.hyphenates();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const LayoutPage& page = pages[i];
        std::vector<LayoutLine>& lines = laid_out[i].lines;
        if (!page.recognized_lines) gather_table_rows(lines, page.rules, hyphenates, options);
        std::vector<CompareBlock> blocks = build_page_blocks(lines, page.page, laid_out[i].text_size,
                                                             left_margin(lines));
        if (page.recognized_lines) mark_recognised_headings(blocks, lines);
        for (CompareBlock& block : blocks) {
            // Joining stays within a block, so a word broken across two blocks remains two tokens.
            join_hyphenated_tokens(block.lines, options);
            document.blocks.push_back(std::move(block));
        }
        document.page_sizes.push_back({page.width, page.height});
    }
    if (options.mark_boilerplate) mark_repeated_lines(document.blocks, document.page_sizes);
    // One page laid out from its words is enough to make the document native, and so is an empty
    // list of pages.
    document.kind = some_recognised && all_recognised ? CompareSourceKind::PdfScan : CompareSourceKind::PdfNative;
    return document;
}

}  // namespace velkora::compare
