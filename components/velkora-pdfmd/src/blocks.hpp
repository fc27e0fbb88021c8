#pragma once
// Headings and paragraphs of one page, from its lines outside tables.

#include <string>
#include <vector>

#include "lines.hpp"

namespace velkora::pdfmd::detail {

// The body size and the heading sizes of one render call.
class HeadingScale {
public:
    // `base_body_size` when above 0, else the size most characters of the lines have.
    static HeadingScale measure(const std::vector<const TextLine*>& lines, float base_body_size);

    // 0 for body text, else 1 (the largest heading size) to 6.
    int level(const TextLine& line) const;
    float body_size() const { return body_; }

private:
    bool is_heading_size(const TextLine& line) const;

    float body_ = 10.0f;
    std::vector<float> heading_sizes_;  // descending, distinct
};

struct Block {
    int heading_level = 0;  // 0: a paragraph
    std::string text;
    float top = 0.0f;
};

// The page's lines, in order, as headings (consecutive heading lines of one level, at most three)
// and paragraphs.
std::vector<Block> build_blocks(const std::vector<TextLine>& lines, const HeadingScale& scale);

// The Markdown of a block, without a line feed.
std::string block_markdown(const Block& block);

}  // namespace velkora::pdfmd::detail
