#pragma once
// Headings and paragraphs of one page, from its lines outside tables.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lines.hpp"

namespace velkora::pdfmd::detail {

// What the heading scale reads of the lines of one render call, added line by line in order: the
// characters of each size, and each size and boldness some line has.
class LineSizes {
public:
    void add(float size, bool bold, std::size_t characters);

private:
    friend class HeadingScale;
    std::map<float, std::size_t> characters_;
    std::set<std::pair<std::uint32_t, bool>> looks_;  // the size's bits, so that every size is kept
};

// The body size and the heading sizes of one render call.
class HeadingScale {
public:
    // `base_body_size` when above 0, else the size most characters of the lines have.
    static HeadingScale measure(const LineSizes& lines, float base_body_size);

    // 0 for body text, else 1 (the largest heading size) to 6.
    int level(const TextLine& line) const;
    float body_size() const { return body_; }

private:
    bool is_heading_size(float size, bool bold) const;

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
